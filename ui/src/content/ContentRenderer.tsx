import 'katex/dist/katex.min.css';
import clsx from 'clsx';
import { useMemo } from 'react';
import Markdown, { type Components, type Options } from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { CONTENT_NOTICE_TEXT, limitStructure, type ContentNotice } from './contentLimits';
import { MarkdownLink, MarkdownTable } from './markdownComponents';
import { mayHoldLiteralAutolink, remarkGfmWithoutLiteralAutolinks } from './markdownGfm';
import { normalizeMath } from './normalizeMath';
import { rewriteOembedTags } from './oembed';
import rehypeLiftEmbeds from './rehypeLiftEmbeds';
import rehypeOembedLinks from './rehypeOembedLinks';
import rehypeRawWhereRaw from './rehypeRawWhereRaw';
import { sanitizePlugins } from './sanitizeContent';
import { NOTICE_CLASS, rehypeLimitNesting, remarkHtmlWithMath } from './treeLimits';

const remarkPlugins: Options['remarkPlugins'] = [remarkGfm, remarkMath];
const remarkPluginsWithoutAutolinks: Options['remarkPlugins'] = [remarkGfmWithoutLiteralAutolinks, remarkMath];
// A field over the Markdown budget is read by the HTML parser alone, maths apart.
const htmlOnlyPlugins: Options['remarkPlugins'] = [remarkHtmlWithMath];
// Maths is typeset before raw HTML is parsed; the nesting is limited as soon
// as the whole tree exists, and the sanitiser runs on the finished tree so
// nothing parsed from the text escapes it.
const rehypePlugins: Options['rehypePlugins'] = [
  rehypeKatex,
  rehypeRawWhereRaw,
  rehypeLimitNesting,
  rehypeOembedLinks,
  rehypeLiftEmbeds,
  ...sanitizePlugins,
];
const components: Components = { a: MarkdownLink, table: MarkdownTable };

export interface ContentRendererProps {
  /** Teacher-written content: Markdown, HTML and maths mixed. */
  children?: string | null;
  className?: string;
}

interface PreparedContent {
  text: string;
  remarkPlugins: Options['remarkPlugins'];
  notices: ContentNotice[];
}

/** The text as the renderer reads it, within the limits of one field. */
export function prepareContent(children: string): PreparedContent {
  const limited = limitStructure(normalizeMath(rewriteOembedTags(children)));
  const notices: ContentNotice[] = [];
  if (limited.flattened) notices.push('too-deep');
  if (!limited.markdown) notices.push('too-complex');
  const markdownPlugins = mayHoldLiteralAutolink(limited.text) ? remarkPlugins : remarkPluginsWithoutAutolinks;
  return { text: limited.text, remarkPlugins: limited.markdown ? markdownPlugins : htmlOnlyPlugins, notices };
}

/**
 * A student's own answer as the editor wrote it: its HTML as it stands (lines,
 * emphasis, lists, pictures), with its formulas typeset; never read as
 * Markdown and never stripped of its markup.
 */
export function prepareAnswer(html: string): PreparedContent {
  const limited = limitStructure(html);
  return { text: limited.text, remarkPlugins: htmlOnlyPlugins, notices: limited.flattened ? ['too-deep'] : [] };
}

function RenderedContent({ prepared, className }: { prepared: PreparedContent; className?: string }) {
  return (
    <div className={clsx('lite-markdown max-w-none', className)}>
      <Markdown
        remarkPlugins={prepared.remarkPlugins}
        rehypePlugins={rehypePlugins}
        components={components}
      >
        {prepared.text}
      </Markdown>
      {prepared.notices.map((notice) => (
        <p key={notice} className={clsx(NOTICE_CLASS, 'text-sm italic text-[var(--lite-text-muted)]')} role="note">
          {CONTENT_NOTICE_TEXT[notice]}
        </p>
      ))}
    </div>
  );
}

/** Renders one item of teacher-written content. */
export function ContentRenderer({ children, className }: ContentRendererProps) {
  const prepared = useMemo(() => prepareContent(children ?? ''), [children]);
  return <RenderedContent prepared={prepared} className={className} />;
}

/** Renders a student's written answer as the teacher receives it: the editor's HTML, sanitised, maths typeset. */
export function AnswerContent({ children, className }: ContentRendererProps) {
  const prepared = useMemo(() => prepareAnswer(children ?? ''), [children]);
  return <RenderedContent prepared={prepared} className={className} />;
}
