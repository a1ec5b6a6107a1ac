// Stored and server-written HTML is put back into the live page (the answer
// editor's region, section instructions, topics). Only passive markup may
// survive: no scripts, handlers, forms, foreign frames or script addresses.
import { EMBED_PLAYER_SANDBOX } from '../content/embedPlayer';
import { EMBED_ADDRESS } from '../content/videoAddress';

/** Elements removed together with everything inside them. */
const DROPPED = new Set([
  'script', 'style', 'template', 'noscript', 'object', 'embed', 'applet', 'form', 'input', 'button',
  'select', 'textarea', 'option', 'base', 'link', 'meta', 'title', 'head', 'frame', 'frameset', 'svg', 'math',
]);

const KEPT = new Set([
  'p', 'div', 'span', 'br', 'hr', 'b', 'strong', 'i', 'em', 'u', 's', 'strike', 'del', 'ins', 'sub', 'sup',
  'small', 'mark', 'font', 'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'ul', 'ol', 'li', 'blockquote', 'pre', 'code',
  'table', 'thead', 'tbody', 'tfoot', 'tr', 'th', 'td', 'caption', 'colgroup', 'col', 'figure', 'figcaption',
  'img', 'a', 'video', 'audio', 'source', 'iframe', 'cite', 'q', 'abbr',
]);

const GLOBAL_ATTRIBUTES = new Set(['class', 'style', 'title', 'dir', 'lang', 'align']);

const TAG_ATTRIBUTES: Record<string, ReadonlySet<string>> = {
  img: new Set(['alt', 'width', 'height']),
  a: new Set([]),
  td: new Set(['colspan', 'rowspan']),
  th: new Set(['colspan', 'rowspan', 'scope']),
  col: new Set(['span', 'width']),
  colgroup: new Set(['span']),
  ol: new Set(['start', 'type']),
  font: new Set(['color', 'size', 'face']),
  video: new Set(['controls', 'preload', 'width', 'height']),
  audio: new Set(['controls', 'preload']),
  source: new Set(['type']),
  iframe: new Set(['width', 'height', 'frameborder', 'allowfullscreen']),
};

/** The attribute that carries each element's address. */
const ADDRESS_ATTRIBUTE: Record<string, string> = {
  img: 'src',
  video: 'src',
  audio: 'src',
  source: 'src',
  iframe: 'src',
  a: 'href',
};

/** Web addresses and the page's own files; never script, data or file addresses. */
function isSafeAddress(address: string, tag: string): boolean {
  if (tag === 'iframe') return EMBED_ADDRESS.test(address);
  let resolved: URL;
  try {
    resolved = new URL(address, location.href);
  } catch {
    return false;
  }
  if (resolved.protocol === 'http:' || resolved.protocol === 'https:') return true;
  if (tag === 'a' && resolved.protocol === 'mailto:') return true;
  return resolved.protocol === location.protocol && resolved.host === location.host;
}

function cleanAttributes(element: Element, tag: string): void {
  const allowed = TAG_ATTRIBUTES[tag];
  const addressName = ADDRESS_ATTRIBUTE[tag];
  for (const { name, value } of Array.from(element.attributes)) {
    if (name === addressName && isSafeAddress(value.trim(), tag)) continue;
    if (GLOBAL_ATTRIBUTES.has(name) || allowed?.has(name)) continue;
    element.removeAttribute(name);
  }
  if (tag === 'a') {
    element.setAttribute('target', '_blank');
    element.setAttribute('rel', 'noopener noreferrer');
  }
  if (tag === 'iframe') element.setAttribute('sandbox', EMBED_PLAYER_SANDBOX);
}

function cleanChildren(parent: ParentNode): void {
  for (const child of Array.from(parent.childNodes)) {
    if (child.nodeType === Node.TEXT_NODE) continue;
    if (child.nodeType !== Node.ELEMENT_NODE) {
      child.remove();
      continue;
    }
    const element = child as Element;
    const tag = element.localName;
    if (DROPPED.has(tag) || (tag === 'iframe' && !isSafeAddress(element.getAttribute('src')?.trim() ?? '', tag))) {
      element.remove();
      continue;
    }
    cleanChildren(element);
    if (KEPT.has(tag)) {
      cleanAttributes(element, tag);
    } else {
      // An unknown wrapper keeps its text and allowed content, not itself.
      element.replaceWith(...Array.from(element.childNodes));
    }
  }
}

/** The passive part of `html`: what can be shown again without running anything. */
export function sanitizeHtml(html: string): string {
  if (html === '') return '';
  // A parsed document has no browsing context: nothing in it runs or loads.
  const parsed = new DOMParser().parseFromString(`<!doctype html><body>${html}`, 'text/html');
  cleanChildren(parsed.body);
  return parsed.body.innerHTML;
}
