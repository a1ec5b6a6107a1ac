import { act, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import userEvent from '@testing-library/user-event';
import { holdJwt } from '../api/jwt';
import { NETWORK_MESSAGE, SIGNED_OUT_MESSAGE } from '../api/messages';
import { SecureExamStore } from '../launch/secureExamStore';
import type { SecurityPolicy } from '../launch/securityPolicy';
import { jsonResponse } from '../testing/fakeFetch';
import type { FakeMathfield } from './fakeMathfield';
import { RichTextEditor, UPLOAD_FALLBACK_MESSAGE } from './RichTextEditor';

vi.mock('mathlive', async () => (await import('./fakeMathfield')).fakeMathlive());

const toolbarDrawn = vi.hoisted(() => ({ count: 0 }));
vi.mock('./ToolbarButton', async (original) => {
  const real = await original<typeof import('./ToolbarButton')>();
  return {
    ...real,
    ToolbarButton: (props: Parameters<typeof real.ToolbarButton>[0]) => {
      toolbarDrawn.count += 1;
      return real.ToolbarButton(props);
    },
  };
});

// jsdom has no editing commands; this one does what the browser's do to the
// selection for the commands whose result the tests read, and logs them all.
const commands: Array<[string, string | undefined]> = [];
function execCommand(command: string, _ui?: boolean, argument?: string): boolean {
  commands.push([command, argument]);
  const selection = window.getSelection();
  if (!selection || selection.rangeCount === 0) return false;
  const range = selection.getRangeAt(0);
  let node: Node | null = null;
  if (command === 'insertText') node = document.createTextNode(argument ?? '');
  if (command === 'insertImage') {
    const img = document.createElement('img');
    img.src = argument ?? '';
    node = img;
  }
  if (!node) return true;
  range.deleteContents();
  range.insertNode(node);
  range.setStartAfter(node);
  range.collapse(true);
  return true;
}

function region(): HTMLElement {
  return document.querySelector('.lite-editor-content') as HTMLElement;
}

function setup(props: Partial<Parameters<typeof RichTextEditor>[0]> = {}) {
  const onChange = vi.fn();
  const view = render(<RichTextEditor value="" onChange={onChange} {...props} />);
  return { onChange, view };
}

/** Puts the caret in `node` (a text node) at `offset`. */
function caretAt(node: Node, offset: number) {
  const range = document.createRange();
  range.setStart(node, offset);
  range.collapse(true);
  window.getSelection()!.removeAllRanges();
  window.getSelection()!.addRange(range);
}

function chooser(): HTMLInputElement {
  return screen.getByLabelText('Picture to add');
}

/**
 * Chooses `file` in the editor's picture chooser, as the student's file
 * dialog does (the dialog takes the focus while it is up).
 */
function choosePicture(file: File) {
  return userEvent.upload(chooser(), file);
}

function pasteEvent(data: Record<string, string>) {
  return { clipboardData: { getData: (type: string) => data[type] ?? '' } };
}

const policy = (allowClipboard: boolean) => ({ allowClipboard }) as SecurityPolicy;

beforeEach(() => {
  commands.length = 0;
  Object.defineProperty(document, 'execCommand', { value: execCommand, configurable: true });
});

afterEach(() => {
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  holdJwt(null);
  SecureExamStore.getState().reset();
});

describe('RichTextEditor toolbar', () => {
  it.each([
    ['Bold', 'bold', undefined],
    ['Italic', 'italic', undefined],
    ['Underline', 'underline', undefined],
    ['Bullet List', 'insertUnorderedList', undefined],
    ['Numbered List', 'insertOrderedList', undefined],
    ['Heading 1', 'formatBlock', 'H1'],
    ['Heading 2', 'formatBlock', 'H2'],
  ])('"%s" runs %s and reports the markup', (label, command, argument) => {
    const { onChange } = setup({ value: '<b>x</b>' });
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(commands).toEqual([[command, argument]]);
    expect(onChange).toHaveBeenCalledExactlyOnceWith('<b>x</b>');
  });

  it('keeps the selection when a button is pressed', () => {
    setup();
    for (const name of ['Bold', 'Type maths (fractions, powers, roots)']) {
      const down = new MouseEvent('mousedown', { bubbles: true, cancelable: true });
      screen.getByTitle(name).dispatchEvent(down);
      expect(down.defaultPrevented).toBe(true);
    }
  });

  it('when disabled, neither the region nor any button can be used', () => {
    const { onChange } = setup({ disabled: true, value: 'kept' });
    expect(region()).toHaveAttribute('contenteditable', 'false');
    const buttons = screen.getAllByRole('button');
    expect(buttons).toHaveLength(9);
    for (const button of buttons) {
      expect(button).toBeDisabled();
      fireEvent.click(button);
    }
    expect(chooser()).toBeDisabled();
    expect(commands).toEqual([]);
    expect(onChange).not.toHaveBeenCalled();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows the placeholder through the region', () => {
    setup({ placeholder: 'Type your answer here...' });
    expect(region()).toHaveAttribute('data-placeholder', 'Type your answer here...');
  });
});

describe('RichTextEditor value', () => {
  it('does not rewrite the region when the owner echoes the report, and takes a new value after it', () => {
    const { onChange, view } = setup({ value: 'first' });
    const text = region().firstChild!;
    text.textContent = 'first typed';
    fireEvent.input(region());
    expect(onChange).toHaveBeenLastCalledWith('first typed');
    view.rerender(<RichTextEditor value="first typed" onChange={onChange} />);
    expect(region().firstChild).toBe(text);
    view.rerender(<RichTextEditor value="<i>other</i>" onChange={onChange} />);
    expect(region().innerHTML).toBe('<i>other</i>');
  });

  it('empties the region for an empty value', () => {
    const { onChange, view } = setup({ value: 'some' });
    view.rerender(<RichTextEditor value="" onChange={onChange} />);
    expect(region().innerHTML).toBe('');
  });

  it('shows stored HTML again without anything that runs', () => {
    setup({ value: '<b>ok</b><img src="https://x.example/a.png" onerror="alert(1)"><script>alert(2)</script>' });
    expect(region().innerHTML).toBe('<b>ok</b><img src="https://x.example/a.png">');
  });

  it('a keystroke reports the text but draws none of the toolbar again', () => {
    // The owner keeps the text and gives it back, as the written answer does.
    const reported: string[] = [];
    function Owner() {
      const [value, setValue] = useState('');
      return (
        <RichTextEditor
          value={value}
          onChange={(html) => {
            reported.push(html);
            setValue(html);
          }}
        />
      );
    }
    render(<Owner />);
    toolbarDrawn.count = 0;
    for (const text of ['T', 'Th', 'The']) {
      region().textContent = text;
      fireEvent.input(region());
    }
    expect(reported).toEqual(['T', 'Th', 'The']);
    expect(region().textContent).toBe('The');
    expect(toolbarDrawn.count).toBe(0);
    fireEvent.click(screen.getByRole('button', { name: 'Bold' }));
    expect(commands).toEqual([['bold', undefined]]);
    expect(reported.at(-1)).toBe('The');
  });

  it('reports on blur as well as on input', () => {
    const { onChange } = setup({ value: 'a' });
    fireEvent.blur(region());
    expect(onChange).toHaveBeenCalledExactlyOnceWith('a');
  });

  it.each([
    [true, false, true],
    [true, true, false],
    [false, false, false],
  ])('autoFocus %s with disabled %s focuses the region: %s', (autoFocus, disabled, focused) => {
    setup({ value: 'abc', autoFocus, disabled });
    expect(document.activeElement === region()).toBe(focused);
    if (focused) {
      const range = window.getSelection()!.getRangeAt(0);
      expect(range.collapsed).toBe(true);
      expect(range.startContainer).toBe(region());
      expect(range.startOffset).toBe(region().childNodes.length);
    }
  });
});

describe('RichTextEditor paste', () => {
  it.each([
    ['formatted text gives its plain text', { 'text/plain': 'plain words', 'text/html': '<b>plain</b> words' }, 'plain words'],
    ['a picture alone gives nothing', { 'image/png': 'bytes' }, ''],
  ])('%s', (_name, data, inserted) => {
    const { onChange } = setup({ value: 'x', autoFocus: true });
    const event = fireEvent.paste(region(), pasteEvent(data));
    expect(event).toBe(false);
    expect(commands).toEqual([['insertText', inserted]]);
    expect(onChange).toHaveBeenCalledExactlyOnceWith(`x${inserted}`);
  });

  it('inserts nothing while the exam forbids the clipboard', () => {
    SecureExamStore.setState({ policy: policy(false) });
    const { onChange } = setup({ value: 'x', autoFocus: true });
    expect(fireEvent.paste(region(), pasteEvent({ 'text/plain': 'copied' }))).toBe(false);
    expect(commands).toEqual([]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('pastes when the exam allows the clipboard', () => {
    SecureExamStore.setState({ policy: policy(true) });
    setup({ value: '', autoFocus: true });
    fireEvent.paste(region(), pasteEvent({ 'text/plain': 'copied' }));
    expect(region().textContent).toBe('copied');
  });
});

describe('RichTextEditor pictures', () => {
  const picture = new File(['png'], 'p.png', { type: 'image/png' });

  it('the picture button opens the editor\'s own chooser, which takes pictures only', () => {
    setup();
    const open = vi.spyOn(chooser(), 'click');
    fireEvent.click(screen.getByRole('button', { name: 'Add a picture' }));
    expect(open).toHaveBeenCalledOnce();
    expect(chooser()).toHaveAttribute('accept', 'image/*');
    expect(chooser()).toHaveAttribute('tabindex', '-1');
  });

  it('uploads the chosen picture and inserts it at the caret', async () => {
    holdJwt('jwt-9');
    let answer: (reply: Response) => void = () => {};
    const fetch = vi.fn(() => new Promise<Response>((resolve) => (answer = resolve)));
    vi.stubGlobal('fetch', fetch);
    const { onChange } = setup({ value: 'ab', autoFocus: true });
    await choosePicture(picture);
    expect(screen.getByText('Adding your picture…')).toBeInTheDocument();
    // The student is back in the answer; the picture lands where the caret is when the upload ends.
    region().focus();
    caretAt(region().firstChild!, 1);
    await act(async () => answer(jsonResponse({ data: { url: 'https://files.example.org/p.png' } })));
    await waitFor(() => expect(onChange).toHaveBeenCalled());
    expect(onChange).toHaveBeenLastCalledWith('a<img src="https://files.example.org/p.png">b');
    expect(screen.queryByText('Adding your picture…')).toBeNull();
    expect(fetch).toHaveBeenCalledOnce();
  });

  it('the same picture chosen twice is added twice', async () => {
    let n = 0;
    const fetch = vi.fn(async () => jsonResponse({ data: { url: `https://files.example.org/${++n}.png` } }));
    vi.stubGlobal('fetch', fetch);
    const { onChange } = setup({ value: 'a', autoFocus: true });
    for (const count of [1, 2]) {
      await choosePicture(picture);
      await waitFor(() => expect(region().querySelectorAll('img')).toHaveLength(count));
    }
    expect(fetch).toHaveBeenCalledTimes(2);
    const sources = [...region().querySelectorAll('img')].map((img) => img.getAttribute('src')).sort();
    expect(sources).toEqual(['https://files.example.org/1.png', 'https://files.example.org/2.png']);
    expect(onChange).toHaveBeenLastCalledWith(region().innerHTML);
  });

  it('an upload that ends after its editor has gone inserts nothing into the next question\'s editor', async () => {
    let answer: (reply: Response) => void = () => {};
    vi.stubGlobal('fetch', vi.fn(() => new Promise<Response>((resolve) => (answer = resolve))));
    const first = setup({ value: 'first', autoFocus: true });
    await choosePicture(picture);
    first.view.unmount();
    // What the editor reported while the dialog was up is not the late upload's doing.
    first.onChange.mockClear();

    const next = setup({ value: 'next', autoFocus: true });
    commands.length = 0;
    await act(async () => answer(jsonResponse({ data: { url: 'https://files.example.org/late.png' } })));
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(commands).toEqual([]);
    expect(region().innerHTML).toBe('next');
    expect(next.onChange).not.toHaveBeenCalled();
    expect(first.onChange).not.toHaveBeenCalled();
  });

  it('does nothing when the chooser reports no file', () => {
    const fetch = vi.fn();
    vi.stubGlobal('fetch', fetch);
    setup();
    fireEvent.change(chooser(), { target: { files: [] } });
    expect(fetch).not.toHaveBeenCalled();
    expect(screen.queryByText('Adding your picture…')).toBeNull();
  });

  it.each([
    ['a 413 reply', () => new Response('', { status: 413, statusText: 'Payload Too Large' }), 'That picture is too big. Choose a smaller one.'],
    ['a reply without an address', () => jsonResponse({ data: {} }), 'Upload response missing URL'],
    ['an unauthorised reply', () => new Response('', { status: 401, statusText: 'Unauthorized' }), SIGNED_OUT_MESSAGE],
    ['a server failure', () => new Response('', { status: 500, statusText: 'Internal Server Error' }), 'PelloMarin is having a problem right now. Wait a minute, then try again.'],
    ['a refusal no rule words', () => new Response('', { status: 403, statusText: 'Forbidden' }), '403 Forbidden'],
    ['a network failure', () => Promise.reject(new TypeError('Failed to fetch')), NETWORK_MESSAGE],
    ['a body that is not JSON', () => new Response('<html>', { status: 200 }), UPLOAD_FALLBACK_MESSAGE],
  ])('shows %s to the student in words', async (_name, answer, message) => {
    vi.stubGlobal('fetch', vi.fn(answer));
    const { onChange } = setup({ value: 'a' });
    await choosePicture(picture);
    expect(await screen.findByText(message)).toBeInTheDocument();
    expect(screen.queryByText('Adding your picture…')).toBeNull();
    expect(commands).toEqual([]);
    expect(onChange).not.toHaveBeenCalled();
  });

  it('clears the error when the next upload starts', async () => {
    let reply: Promise<Response> = Promise.resolve(new Response('', { status: 413 }));
    vi.stubGlobal('fetch', vi.fn(() => reply));
    setup();
    await choosePicture(picture);
    const message = 'That picture is too big. Choose a smaller one.';
    expect(await screen.findByText(message)).toBeInTheDocument();
    reply = new Promise(() => {});
    await choosePicture(picture);
    expect(screen.queryByText(message)).toBeNull();
    expect(screen.getByText('Adding your picture…')).toBeInTheDocument();
  });
});

describe('RichTextEditor maths', () => {
  async function addFormula(latex: string) {
    fireEvent.click(screen.getByTitle('Type maths (fractions, powers, roots)'));
    const field = (await waitFor(() => {
      const found = document.querySelector('math-field');
      expect(found).not.toBeNull();
      return found;
    })) as FakeMathfield;
    act(() => field.type(latex));
    fireEvent.click(screen.getByRole('button', { name: 'Add to answer' }));
  }

  it('inserts the formula where the caret was when the dialog opened', async () => {
    const { onChange } = setup({ value: 'before after', autoFocus: true });
    caretAt(region().firstChild!, 7);
    await addFormula('a<b>c');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(commands).toEqual([['insertText', ' $$a\\lt b\\gt c$$ ']]);
    expect(region().textContent).toBe('before  $$a\\lt b\\gt c$$ after');
    expect(onChange).toHaveBeenLastCalledWith('before  $$a\\lt b\\gt c$$ after');
  });

  it('inserts the formula at the end when the selection was outside the region', async () => {
    setup({ value: 'answer' });
    const outside = document.createElement('p');
    outside.textContent = 'elsewhere';
    document.body.append(outside);
    caretAt(outside.firstChild!, 3);
    await addFormula('x^2');
    expect(region().textContent).toBe('answer $$x^2$$ ');
    expect(outside.textContent).toBe('elsewhere');
    outside.remove();
  });

  it('closes on Cancel without touching the answer', async () => {
    const { onChange } = setup({ value: 'answer' });
    fireEvent.click(screen.getByTitle('Type maths (fractions, powers, roots)'));
    fireEvent.click(await screen.findByRole('button', { name: 'Cancel' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(commands).toEqual([]);
    expect(onChange).not.toHaveBeenCalled();
  });
});
