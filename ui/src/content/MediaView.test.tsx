import { fireEvent, render, screen } from '@testing-library/react';
import { MediaView } from './MediaView';
import { CURRENT_STORAGE_BASE, FIRST_LEGACY_STORAGE_BASE } from './mediaSettings';

describe('MediaView', () => {
  it.each([
    ['picture', 'https://x.example/a.png', 'img', 'src'],
    ['link shown as a picture', 'https://x.example/a.png#frag', 'img', 'src'],
    ['pdf', 'https://x.example/a.pdf', 'iframe', 'src'],
    ['video', 'https://x.example/a.MP4?t=1', 'video', 'src'],
    ['audio', 'https://x.example/a.mp3', 'audio', 'src'],
  ])('shows a %s', (_, url, tag) => {
    const { container } = render(<MediaView url={url} className="thumb" />);
    const element = container.firstElementChild as HTMLElement;
    expect(element.tagName.toLowerCase()).toBe(tag);
    expect(element.getAttribute('src')).toBe(url);
    expect(element.className).toBe('thumb');
  });

  it('moves legacy addresses to the current storage', () => {
    const { container } = render(<MediaView url={`${FIRST_LEGACY_STORAGE_BASE}/q.png`} />);
    expect(container.querySelector('img')?.getAttribute('src')).toBe(`${CURRENT_STORAGE_BASE}/q.png`);
  });

  it.each([
    [undefined, true],
    [true, true],
    [false, false],
  ])('with controls %s players show controls: %s', (controls, shown) => {
    const { container } = render(<MediaView url="https://x.example/a.webm" controls={controls} />);
    expect(container.querySelector('video')?.hasAttribute('controls')).toBe(shown);
  });

  it('titles a pdf frame "file"', () => {
    const { container } = render(<MediaView url="https://x.example/a.pdf" />);
    expect(container.querySelector('iframe')?.getAttribute('title')).toBe('file');
  });

  it('renders nothing for an empty address', () => {
    const { container } = render(<MediaView url="" />);
    expect(container.innerHTML).toBe('');
  });

  it.each([
    'javascript:alert(1)//x.pdf',
    'JaVaScRiPt:alert(1)//x.mp4',
    ' javascript:alert(1)//x.mp3',
    'java\tscript:alert(1)//x.png',
    'javascript:alert(1)',
    'data:image/svg+xml.pdf',
    'data:text/html,<script>alert(1)</script>.pdf',
    'vbscript:msgbox(1)//x.png',
    'file:///etc/passwd.pdf',
    'blob:https://x.example/1234.webm',
  ])('shows the notice, not %j', (url) => {
    const { container } = render(<MediaView url={url} />);
    expect(container.querySelector('[src]')).toBeNull();
    expect(screen.getByText('Picture did not load')).toBeInTheDocument();
  });

  it.each(['data:image/png;base64,AAAA', 'data:image/svg+xml;base64,PHN2Zy8+', 'DATA:image/gif,GIF89a'])(
    'shows the inline picture %j as a picture only',
    (url) => {
      const { container } = render(<MediaView url={url} />);
      expect(container.querySelector('img')?.getAttribute('src')).toBe(url);
      expect(container.querySelector('iframe, video, audio')).toBeNull();
    },
  );

  describe('in a page of its own scheme', () => {
    beforeEach(() => {
      vi.stubGlobal('location', new URL('pmapp://localhost/exam/1'));
    });
    afterEach(() => {
      vi.unstubAllGlobals();
    });

    it.each([
      ['a relative address', 'pics/a.png', true],
      ['an address of the page', 'pmapp://localhost/pics/a.png', true],
      ['a web address', 'https://x.example/a.pdf', true],
      ['another host of that scheme', 'pmapp://elsewhere/a.png', false],
      ['a script address', 'javascript:alert(1)//a.png', false],
    ])('%s loads: %s', (_, url, shown) => {
      const { container } = render(<MediaView url={url} />);
      expect(container.querySelector('[src]')?.getAttribute('src') === url).toBe(shown);
    });
  });

  it('replaces a picture that fails by a notice and tries the next address', () => {
    const { container, rerender } = render(<MediaView url="https://x.example/broken.png" className="big" />);
    fireEvent.error(container.querySelector('img')!);
    expect(screen.getByText('Picture did not load')).toBeInTheDocument();
    const notice = screen.getByTitle('This picture could not load. Tell your teacher.');
    expect(notice.className).not.toContain('big');
    expect(notice.querySelector('svg')?.getAttribute('aria-hidden')).toBe('true');

    rerender(<MediaView url="https://x.example/next.png" className="big" />);
    expect(container.querySelector('img')?.getAttribute('src')).toBe('https://x.example/next.png');
    expect(screen.queryByText('Picture did not load')).toBeNull();
  });
});
