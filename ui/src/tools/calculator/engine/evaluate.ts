import { type AngleMode, applyFunction, factorial } from './functions';
import { EngineError, failure, type Outcome } from './outcome';
import { type BinaryOperator, tokenize } from './tokenize';
import { type PostfixToken, toPostfix } from './toPostfix';

function binary(operator: BinaryOperator, left: number, right: number): number {
  switch (operator) {
    case '+':
      return left + right;
    case '-':
      return left - right;
    case '*':
      return left * right;
    case '/':
      return left / right;
    case '^':
      return left ** right;
  }
}

function evaluatePostfix(postfix: readonly PostfixToken[], mode: AngleMode): number {
  const stack: number[] = [];
  const pop = (): number => {
    if (stack.length === 0) throw new EngineError();
    return stack.pop() as number;
  };
  for (const token of postfix) {
    switch (token.kind) {
      case 'number':
      case 'constant':
        stack.push(token.value);
        break;
      case 'factorial':
        stack.push(factorial(pop()));
        break;
      case 'function':
        stack.push(applyFunction(token.name, pop(), mode));
        break;
      case 'operator':
        if (token.operator === 'negate') {
          stack.push(-pop());
        } else {
          const right = pop();
          stack.push(binary(token.operator, pop(), right));
        }
        break;
    }
  }
  if (stack.length !== 1) throw new EngineError();
  return stack[0];
}

/**
 * The value of an engine-syntax expression in doubles, with IEEE 754 results
 * for overflow and division by zero. Never runs the text as script.
 */
export function evaluateExpression(text: string, mode: AngleMode = 'DEG'): Outcome<number> {
  if (text.trim() === '') return failure;
  try {
    return { ok: true, value: evaluatePostfix(toPostfix(tokenize(text)), mode) };
  } catch (error) {
    if (error instanceof EngineError) return failure;
    throw error;
  }
}
