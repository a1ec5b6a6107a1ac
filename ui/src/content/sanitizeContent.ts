import type { Element, Root, RootContent } from 'hast';
import type { Options } from 'react-markdown';
import rehypeSanitize, { defaultSchema, type Options as Schema } from 'rehype-sanitize';
import { EMBED_PLAYER_SANDBOX } from './embedPlayer';
import { forEachElement } from './treeLimits';
import { EMBED_ADDRESS } from './videoAddress';

// Question HTML comes from the server and is shown in the locked exam window:
// keep what teachers' content and KaTeX need, drop everything active
// (scripts, handlers, meta refreshes, forms, base, foreign frames).

const MATHML_TAGS = [
  'math', 'semantics', 'annotation', 'mrow', 'mi', 'mn', 'mo', 'ms', 'mtext', 'mspace',
  'mfrac', 'msqrt', 'mroot', 'msup', 'msub', 'msubsup', 'munder', 'mover', 'munderover',
  'mtable', 'mtr', 'mtd', 'mlabeledtr', 'mstyle', 'mpadded', 'mphantom', 'menclose',
];

// Presentation attributes only; none of them loads or runs anything.
const MATHML_ATTRIBUTES = [
  'xmlns', 'display', 'encoding', 'mathvariant', 'mathcolor', 'mathbackground', 'mathsize',
  'stretchy', 'fence', 'separator', 'minsize', 'maxsize', 'lspace', 'rspace', 'movablelimits',
  'largeop', 'symmetric', 'accent', 'accentunder', 'linethickness', 'scriptlevel',
  'displaystyle', 'depth', 'voffset', 'notation', 'rowspacing', 'columnspacing',
  'columnalign', 'rowalign', 'columnlines', 'rowlines',
];

const SANDBOX_TOKENS = EMBED_PLAYER_SANDBOX.split(' ');

// Classes are allowed everywhere, so drop the default schema's narrower
// per-element class lists, which would otherwise take precedence.
const defaultAttributes = Object.fromEntries(
  Object.entries(defaultSchema.attributes ?? {}).map(([tag, list]) => [
    tag,
    list.filter((entry) => (typeof entry === 'string' ? entry : entry[0]) !== 'className'),
  ]),
);

export const contentSchema: Schema = {
  ...defaultSchema,
  tagNames: [
    ...(defaultSchema.tagNames ?? []),
    'figure', 'figcaption', 'u', 'mark', 'small', 'cite', 'caption', 'colgroup', 'col',
    'iframe', 'video', 'audio',
    ...MATHML_TAGS,
    'svg', 'path', 'line',
  ],
  attributes: {
    ...defaultAttributes,
    '*': [...(defaultAttributes['*'] ?? []), 'className', 'style', 'ariaHidden'],
    iframe: [
      ['src', EMBED_ADDRESS],
      ['sandbox', ...SANDBOX_TOKENS],
      'frameBorder', 'allowFullScreen', 'title',
    ],
    video: ['src', 'controls', 'preload', 'poster', 'loop', 'muted', 'playsInline'],
    audio: ['src', 'controls', 'preload', 'loop'],
    source: [...(defaultAttributes.source ?? []), 'src', 'type'],
    ...Object.fromEntries(MATHML_TAGS.map((tag) => [tag, MATHML_ATTRIBUTES])),
    svg: ['xmlns', 'viewBox', 'preserveAspectRatio'],
    path: ['d'],
    line: ['x1', 'y1', 'x2', 'y2', 'strokeWidth'],
  },
  // A player frame the content wrote without a sandbox still gets one.
  required: { ...defaultSchema.required, iframe: { sandbox: SANDBOX_TOKENS } },
  protocols: { ...defaultSchema.protocols, poster: ['http', 'https'] },
  strip: ['script', 'style'],
};

const isBareFrame = (child: RootContent) =>
  child.type === 'element' && child.tagName === 'iframe' && child.properties.src === undefined;

function dropBareFrames(tree: Root): void {
  const strip = (node: Root | Element) => {
    if (node.children.some(isBareFrame)) {
      node.children = node.children.filter((child: RootContent) => !isBareFrame(child)) as typeof node.children;
    }
  };
  strip(tree);
  forEachElement(tree, (node) => strip(node));
}

/** The sanitiser lets only embed players keep a frame source; drop the rest. */
function rehypeDropBareFrames() {
  return (tree: Root) => dropBareFrames(tree);
}

/** Runs after raw HTML is parsed, as the last steps on the tree. */
export const sanitizePlugins: NonNullable<Options['rehypePlugins']> = [
  [rehypeSanitize, contentSchema],
  rehypeDropBareFrames,
];
