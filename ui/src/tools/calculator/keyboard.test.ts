import { isInDialog, isTypingTarget, keyBinding } from './keyboard';

describe('keyBinding', () => {
  it.each([
    ['7', { type: 'insert', text: '7' }, false],
    ['.', { type: 'insert', text: '.' }, false],
    ['+', { type: 'insert', text: '+' }, false],
    ['-', { type: 'insert', text: '−' }, false],
    ['*', { type: 'insert', text: '×' }, false],
    ['/', { type: 'insert', text: '÷' }, false],
    ['^', { type: 'insert', text: '^' }, false],
    ['(', { type: 'insert', text: '(' }, false],
    [')', { type: 'insert', text: ')' }, false],
    ['!', { type: 'insert', text: '!' }, false],
    ['%', { type: 'insert', text: '%' }, false],
    ['Enter', { type: 'evaluate' }, true],
    ['=', { type: 'evaluate' }, true],
    ['Backspace', { type: 'delete' }, true],
    ['Escape', { type: 'clear' }, false],
    ['ArrowUp', { type: 'history', step: 1 }, true],
    ['ArrowDown', { type: 'history', step: -1 }, true],
  ])('%s', (key, action, preventDefault) => {
    expect(keyBinding(key)).toEqual({ action, preventDefault });
  });

  it.each(['s', 'e', 'P', 'Tab', ' ', 'F5', 'toString', 'ArrowLeft', '12'])('leaves %j alone', (key) => {
    expect(keyBinding(key)).toBeUndefined();
  });
});

describe('isTypingTarget', () => {
  function inside(html: string, selector: string): Element {
    document.body.innerHTML = html;
    return document.querySelector(selector) as Element;
  }

  it.each([
    ['<input id="t">', '#t', true],
    ['<textarea id="t"></textarea>', '#t', true],
    ['<div contenteditable="true"><p id="t">x</p></div>', '#t', true],
    ['<div contenteditable=""><b id="t">x</b></div>', '#t', true],
    ['<math-field id="t"></math-field>', '#t', true],
    ['<div contenteditable="false"><span id="t">x</span></div>', '#t', false],
    ['<button id="t">1</button>', '#t', false],
    ['<div id="t"></div>', '#t', false],
  ])('%s is %s', (html, selector, expected) => {
    expect(isTypingTarget(inside(html, selector))).toBe(expected);
  });

  it('treats the window itself as no typing target', () => {
    expect(isTypingTarget(window)).toBe(false);
    expect(isTypingTarget(null)).toBe(false);
  });
});

describe('isInDialog', () => {
  it.each([
    ['<div role="dialog" aria-modal="true"><button id="t">Cancel</button></div>', true],
    ['<div role="dialog" aria-modal="true" id="t"></div>', true],
    ['<div role="dialog"><button id="t">x</button></div>', false],
    ['<button id="t">7</button>', false],
  ])('%s is %s', (html, expected) => {
    document.body.innerHTML = html;
    expect(isInDialog(document.querySelector('#t'))).toBe(expected);
  });
});
