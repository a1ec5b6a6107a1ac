import { MediaView } from '../../content';
import { Button } from '../../shell/Button';
import { Modal } from '../../shell/Modal';

export interface PictureViewerProps {
  /** The picture shown; none keeps the viewer closed. */
  url: string | null;
  onClose: () => void;
}

/** A question or option picture, enlarged. */
export function PictureViewer({ url, onClose }: PictureViewerProps) {
  return (
    <Modal isOpen={url !== null} onClose={onClose} className="!max-w-[72rem]">
      {url !== null && (
        <div className="flex flex-col items-center gap-4">
          {/* Filling the panel's width enlarges a small picture beyond its size in the question. */}
          <MediaView url={url} controls className="h-auto max-h-[75vh] w-full object-contain" />
          <Button onClick={onClose}>Close picture</Button>
        </div>
      )}
    </Modal>
  );
}
