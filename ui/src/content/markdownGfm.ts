// GitHub-flavoured Markdown for one field. The literal autolinks (www., http
// and e-mail addresses written as text) are tried at the start of every word,
// which makes them most of the parser's time on a long passage; a field that
// holds none of what starts one is parsed without them, to the same tree.
import type { Construct, Extension } from 'micromark-util-types';
import remarkGfm from 'remark-gfm';
import type { Processor } from 'unified';

const LITERAL_AUTOLINKS = new Set(['wwwAutolink', 'protocolAutolink', 'emailAutolink']);
const MAY_AUTOLINK = /@|www\.|https?:/i;

/** Whether the field holds something a literal autolink could start with. */
export function mayHoldLiteralAutolink(text: string): boolean {
  return MAY_AUTOLINK.test(text);
}

function withoutLiteralAutolinks(extension: Extension): Extension {
  const text = Object.fromEntries(
    Object.entries(extension.text ?? {}).map(([code, constructs]) => [
      code,
      [constructs].flat().filter((construct): construct is Construct => !!construct && !LITERAL_AUTOLINKS.has(construct.name ?? '')),
    ]),
  );
  return { ...extension, text };
}

/** remark-gfm, less its literal autolinks. */
export function remarkGfmWithoutLiteralAutolinks(this: Processor) {
  remarkGfm.call(this);
  const extensions = (this.data() as { micromarkExtensions?: Extension[] }).micromarkExtensions ?? [];
  const gfm = extensions.pop();
  if (gfm) extensions.push(withoutLiteralAutolinks(gfm));
}
