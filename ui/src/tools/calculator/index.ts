export { Calculator, type CalculatorProps } from './Calculator';
export { CalcKey, type CalcKeyProps, type CalcKeyVariant } from './CalcKey';
export { evaluateExpression } from './engine/evaluate';
export { formatResult } from './engine/formatResult';
export { normalizeDisplayExpression } from './engine/displayExpression';
export type { AngleMode } from './engine/functions';
export type { Outcome } from './engine/outcome';
