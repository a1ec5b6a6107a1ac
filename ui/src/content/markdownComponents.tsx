import clsx from 'clsx';
import type { ComponentPropsWithoutRef } from 'react';
import type { ExtraProps } from 'react-markdown';
import { EmbedFrame } from './EmbedFrame';
import { embedPlayerFor } from './embedPlayer';

const LINK_CLASS =
  'font-medium text-primary underline underline-offset-2 transition-colors hover:text-primary-600';

type LinkProps = ComponentPropsWithoutRef<'a'> & ExtraProps;

/** Video links become players; every other link opens in a new window. */
export function MarkdownLink({ href, className, children }: LinkProps) {
  if (!href) return <a className={className}>{children}</a>;
  const player = embedPlayerFor(href);
  if (player) return <EmbedFrame player={player} />;
  return (
    <a
      href={href}
      target="_blank"
      rel="noopener noreferrer"
      className={clsx(LINK_CLASS, className)}
    >
      {children}
    </a>
  );
}

type TableProps = ComponentPropsWithoutRef<'table'> & ExtraProps;

/** Wide tables scroll sideways instead of widening the page. */
export function MarkdownTable({ node: _node, ...props }: TableProps) {
  return (
    <div className="overflow-x-auto">
      <table {...props} />
    </div>
  );
}
