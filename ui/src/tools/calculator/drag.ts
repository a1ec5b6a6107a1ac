import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';

export interface Point {
  x: number;
  y: number;
}

interface Box {
  top: number;
  left: number;
  right: number;
  bottom: number;
}

interface Viewport {
  width: number;
  height: number;
}

// Held so the panel stays wholly inside the window; a panel larger than the
// window keeps its top and left edges in it.
const clamp = (value: number, low: number, high: number) => Math.max(Math.min(value, high), low);

/** The panel's next offset when the pointer asks for `wanted`. */
export function nextOffset(offset: Point, wanted: Point, box: Box | undefined, viewport: Viewport): Point {
  if (!box) return wanted;
  const dy = clamp(wanted.y - offset.y, -box.top, viewport.height - box.bottom);
  const dx = clamp(wanted.x - offset.x, -box.left, viewport.width - box.right);
  return { x: offset.x + dx, y: offset.y + dy };
}

const viewportNow = (): Viewport => ({ width: window.innerWidth, height: window.innerHeight });

/** Drag by a handle, keeping the panel on screen, also when the window changes size. */
export function usePanelDrag(panel: RefObject<HTMLElement>) {
  const [offset, setOffset] = useState<Point>({ x: 0, y: 0 });
  const grip = useRef<Point | null>(null);

  useEffect(() => {
    const holdInside = () =>
      setOffset((current) => nextOffset(current, current, panel.current?.getBoundingClientRect(), viewportNow()));
    window.addEventListener('resize', holdInside);
    return () => window.removeEventListener('resize', holdInside);
  }, [panel]);

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    if ((event.target as Element).closest('button')) return;
    // A press on the page starts a text selection that the drag would carry over the question.
    event.preventDefault();
    grip.current = { x: event.clientX - offset.x, y: event.clientY - offset.y };
    event.currentTarget.setPointerCapture(event.pointerId);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLElement>) => {
    if (!grip.current) return;
    const wanted = { x: event.clientX - grip.current.x, y: event.clientY - grip.current.y };
    const box = panel.current?.getBoundingClientRect();
    setOffset(nextOffset(offset, wanted, box, viewportNow()));
  };
  const onPointerUp = () => {
    grip.current = null;
  };

  return { offset, handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel: onPointerUp } };
}
