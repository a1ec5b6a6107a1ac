import { type FunctionName, isFunctionName } from './functions';
import { EngineError } from './outcome';

export type BinaryOperator = '+' | '-' | '*' | '/' | '^';

export type Token =
  | { kind: 'number'; value: number }
  | { kind: 'constant'; value: number }
  | { kind: 'function'; name: FunctionName }
  | { kind: 'operator'; operator: BinaryOperator | 'negate' }
  | { kind: 'leftParen' }
  | { kind: 'rightParen' }
  | { kind: 'factorial' };

const NUMBER_RUN = /[0-9.]+/y;
const NAME_RUN = /[A-Za-z]+/y;
const DECIMAL = /^(?:\d+(?:\.\d*)?|\.\d+)$/;

function readRun(pattern: RegExp, text: string, at: number): string {
  pattern.lastIndex = at;
  return (pattern.exec(text) as RegExpExecArray)[0];
}

function nameToken(name: string): Token {
  if (name === 'pi') return { kind: 'constant', value: Math.PI };
  if (name === 'e') return { kind: 'constant', value: Math.E };
  if (isFunctionName(name)) return { kind: 'function', name };
  throw new EngineError();
}

// A minus is a negation where no operand can stand before it.
function minusIsUnary(previous: Token | undefined): boolean {
  return previous === undefined || previous.kind === 'operator' || previous.kind === 'leftParen';
}

/** Splits engine-syntax text into tokens; anything it does not know is an error. */
export function tokenize(text: string): Token[] {
  const tokens: Token[] = [];
  let at = 0;
  while (at < text.length) {
    const ch = text[at];
    if (ch === ' ') {
      at += 1;
    } else if (/[0-9.]/.test(ch)) {
      const run = readRun(NUMBER_RUN, text, at);
      const value = Number(run);
      if (!DECIMAL.test(run) || !Number.isFinite(value)) throw new EngineError();
      tokens.push({ kind: 'number', value });
      at += run.length;
    } else if (/[A-Za-z]/.test(ch)) {
      const run = readRun(NAME_RUN, text, at);
      tokens.push(nameToken(run.toLowerCase()));
      at += run.length;
    } else {
      tokens.push(symbolToken(ch, tokens[tokens.length - 1]));
      at += 1;
    }
  }
  return tokens;
}

function symbolToken(ch: string, previous: Token | undefined): Token {
  switch (ch) {
    case '(':
      return { kind: 'leftParen' };
    case ')':
      return { kind: 'rightParen' };
    case '!':
      return { kind: 'factorial' };
    case '+':
    case '*':
    case '/':
    case '^':
      return { kind: 'operator', operator: ch };
    case '-':
      return { kind: 'operator', operator: minusIsUnary(previous) ? 'negate' : '-' };
    default:
      throw new EngineError();
  }
}
