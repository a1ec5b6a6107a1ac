/**
 * A formula as it sits in a written answer: plain text between "$$" marks with
 * one blank outside each, and no angle brackets left in the LaTeX.
 */
export function formulaText(latex: string): string {
  const escaped = latex.replace(/</g, '\\lt ').replace(/>/g, '\\gt ');
  return ` $$${escaped}$$ `;
}

/** How many "$$" marks a text holds. */
export function countFormulaMarks(text: string): number {
  return text.split('$$').length - 1;
}
