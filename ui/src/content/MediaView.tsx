import { useMemo, useState } from 'react';
import { FiImage } from 'react-icons/fi';
import { isInlinePicture, isWebOrOwnAddress } from './loadableAddress';
import { mediaKindOf, normalizeMediaUrl } from './mediaKind';

export interface MediaViewProps {
  url: string;
  /** Put on the media element itself, not on the notice. */
  className?: string;
  /** Players show their controls unless this is exactly false. */
  controls?: boolean;
}

function PictureNotice() {
  return (
    <div
      className="flex h-full min-h-[56px] w-full flex-col items-center justify-center gap-1 p-2 text-[11px] font-semibold text-[var(--lite-text-muted)]"
      title="This picture could not load. Tell your teacher."
    >
      <FiImage size={20} aria-hidden="true" />
      <span>Picture did not load</span>
    </div>
  );
}

/** Shows one media address as a picture, PDF, video or audio player. */
export function MediaView({ url, className, controls }: MediaViewProps) {
  const address = useMemo(() => normalizeMediaUrl(url), [url]);
  const kind = useMemo(() => mediaKindOf(address), [address]);
  const [failed, setFailed] = useState(false);
  const [shownAddress, setShownAddress] = useState(address);
  // A view kept in place for the next question must try its new picture.
  if (shownAddress !== address) {
    setShownAddress(address);
    setFailed(false);
  }

  if (!address) return null;
  if (isInlinePicture(address)) {
    if (failed) return <PictureNotice />;
    return <img src={address} alt="" className={className} onError={() => setFailed(true)} />;
  }
  if (!isWebOrOwnAddress(address)) return <PictureNotice />;
  const showControls = controls !== false;
  switch (kind) {
    case 'pdf':
      return <iframe src={address} title="file" className={className} />;
    case 'video':
      return <video src={address} controls={showControls} preload="metadata" className={className} />;
    case 'audio':
      return <audio src={address} controls={showControls} className={className} />;
    default:
      if (failed) return <PictureNotice />;
      return <img src={address} alt="" className={className} onError={() => setFailed(true)} />;
  }
}
