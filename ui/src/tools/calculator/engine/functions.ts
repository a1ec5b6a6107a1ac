import { EngineError } from './outcome';

export type AngleMode = 'DEG' | 'RAD';

type UnaryFunction = (x: number, mode: AngleMode) => number;

const toRadians = (x: number, mode: AngleMode) => (mode === 'DEG' ? (x * Math.PI) / 180 : x);
const fromRadians = (x: number, mode: AngleMode) => (mode === 'DEG' ? (x * 180) / Math.PI : x);

const FUNCTIONS = {
  sin: (x, mode) => Math.sin(toRadians(x, mode)),
  cos: (x, mode) => Math.cos(toRadians(x, mode)),
  tan: (x, mode) => Math.tan(toRadians(x, mode)),
  asin: (x, mode) => fromRadians(Math.asin(x), mode),
  acos: (x, mode) => fromRadians(Math.acos(x), mode),
  atan: (x, mode) => fromRadians(Math.atan(x), mode),
  sinh: Math.sinh,
  cosh: Math.cosh,
  tanh: Math.tanh,
  log: Math.log10,
  ln: Math.log,
  sqrt: Math.sqrt,
  cbrt: Math.cbrt,
  exp: Math.exp,
  abs: Math.abs,
} satisfies Record<string, UnaryFunction>;

export type FunctionName = keyof typeof FUNCTIONS;

export function isFunctionName(name: string): name is FunctionName {
  return Object.hasOwn(FUNCTIONS, name);
}

export function applyFunction(name: FunctionName, x: number, mode: AngleMode): number {
  return FUNCTIONS[name](x, mode);
}

/** n! in doubles; beyond 170 it no longer fits and is +∞. */
export function factorial(n: number): number {
  if (n < 0 || !Number.isInteger(n)) throw new EngineError();
  if (n > 170) return Infinity;
  let product = 1;
  for (let i = 2; i <= n; i += 1) product *= i;
  return product;
}
