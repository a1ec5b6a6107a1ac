import { EngineError } from './outcome';
import type { Token } from './tokenize';

type OperatorToken = Extract<Token, { kind: 'operator' }>;
type StackToken = Extract<Token, { kind: 'operator' | 'function' | 'leftParen' }>;

/** Postfix order needs no parentheses. */
export type PostfixToken = Exclude<Token, { kind: 'leftParen' | 'rightParen' }>;

const PRECEDENCE: Record<OperatorToken['operator'], number> = {
  '+': 2,
  '-': 2,
  '*': 3,
  '/': 3,
  negate: 3.5,
  '^': 4,
};

function popsBefore(top: StackToken, incoming: OperatorToken): boolean {
  if (top.kind === 'function') return true;
  if (top.kind !== 'operator') return false;
  const mine = PRECEDENCE[incoming.operator];
  const theirs = PRECEDENCE[top.operator];
  const leftAssociative = incoming.operator !== '^';
  return theirs > mine || (theirs === mine && leftAssociative);
}

/** Shunting-yard: infix tokens to postfix order. */
export function toPostfix(tokens: readonly Token[]): PostfixToken[] {
  const output: PostfixToken[] = [];
  const stack: StackToken[] = [];
  // Moves the top of the stack to the output; never called on a parenthesis.
  const popToOutput = () => output.push(stack.pop() as PostfixToken);
  const top = () => stack[stack.length - 1];
  for (const token of tokens) {
    switch (token.kind) {
      case 'number':
      case 'constant':
      case 'factorial':
        output.push(token);
        break;
      case 'function':
      case 'leftParen':
        stack.push(token);
        break;
      case 'operator':
        if (token.operator !== 'negate') {
          while (stack.length > 0 && popsBefore(top(), token)) popToOutput();
        }
        stack.push(token);
        break;
      case 'rightParen':
        while (stack.length > 0 && top().kind !== 'leftParen') popToOutput();
        if (stack.length === 0) throw new EngineError();
        stack.pop();
        if (stack.length > 0 && top().kind === 'function') popToOutput();
        break;
    }
  }
  while (stack.length > 0) {
    if (top().kind === 'leftParen') throw new EngineError();
    popToOutput();
  }
  return output;
}
