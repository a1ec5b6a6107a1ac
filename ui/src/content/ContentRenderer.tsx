import 'katex/dist/katex.min.css';
import clsx from 'clsx';
import { useMemo } from 'react';
import Markdown, { type Components, type Options } from 'react-markdown';
import rehypeKatex from 'rehype-katex';
import rehypeRaw from 'rehype-raw';
import remarkGfm from 'remark-gfm';
import remarkMath from 'remark-math';
import { MarkdownLink, MarkdownTable } from './markdownComponents';
import { normalizeMath } from './normalizeMath';
import { rewriteOembedTags } from './oembed';
import rehypeOembedLinks from './rehypeOembedLinks';
import { sanitizePlugins } from './sanitizeContent';

const remarkPlugins: Options['remarkPlugins'] = [remarkGfm, remarkMath];
// Maths is typeset before raw HTML is parsed; the sanitiser runs on the
// finished tree so nothing parsed from the text escapes it.
const rehypePlugins: Options['rehypePlugins'] = [
  rehypeKatex,
  rehypeRaw,
  rehypeOembedLinks,
  ...sanitizePlugins,
];
const components: Components = { a: MarkdownLink, table: MarkdownTable };

export interface ContentRendererProps {
  /** Teacher-written content: Markdown, HTML and maths mixed. */
  children?: string | null;
  className?: string;
}

/** Renders one item of teacher-written content. */
export function ContentRenderer({ children, className }: ContentRendererProps) {
  const text = useMemo(() => normalizeMath(rewriteOembedTags(children ?? '')), [children]);
  return (
    <div className={clsx('lite-markdown max-w-none', className)}>
      <Markdown remarkPlugins={remarkPlugins} rehypePlugins={rehypePlugins} components={components}>
        {text}
      </Markdown>
    </div>
  );
}
