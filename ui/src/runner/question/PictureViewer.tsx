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
          <MediaView url={url} controls className="max-h-[75vh] max-w-full object-contain" />
          <Button onClick={onClose}>Close picture</Button>
        </div>
      )}
    </Modal>
  );
}
