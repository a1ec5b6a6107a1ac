// MathLive's field needs a real browser (shadow-root selectors jsdom lacks), so
// tests swap the library for this element: a text value, input events, and the
// settings MathInput writes.
export class FakeMathfield extends HTMLElement {
  static fontsDirectory: string | null = './fonts';
  static soundsDirectory: string | null = './sounds';
  value = '';
  mathVirtualKeyboardPolicy = 'auto';
  menuItems: unknown[] | undefined = undefined;

  connectedCallback(): void {
    // The real field takes the focus like a text field.
    this.tabIndex = 0;
  }

  /** What a student's typing does: a new value and an input event. */
  type(value: string): void {
    this.value = value;
    this.dispatchEvent(new Event('input', { bubbles: true }));
  }
}

export interface FakeKeyboard {
  editToolbar: string;
  visible: boolean;
  show: () => void;
  hide: () => void;
}

/** The library's module as MathInput uses it, backed by the fake field and a keyboard. */
export function fakeMathlive() {
  if (!customElements.get('math-field')) customElements.define('math-field', FakeMathfield);
  const keyboard: FakeKeyboard = {
    editToolbar: 'default',
    visible: false,
    show() {
      this.visible = true;
    },
    hide() {
      this.visible = false;
    },
  };
  Object.defineProperty(window, 'mathVirtualKeyboard', { value: keyboard, configurable: true });
  return { MathfieldElement: FakeMathfield };
}

export function fakeKeyboard(): FakeKeyboard {
  return (window as unknown as { mathVirtualKeyboard: FakeKeyboard }).mathVirtualKeyboard;
}
