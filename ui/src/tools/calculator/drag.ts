import { useRef, useState, type PointerEvent as ReactPointerEvent, type RefObject } from 'react';

export interface Point {
  x: number;
  y: number;
}

interface Box {
  top: number;
  left: number;
  right: number;
}

interface Viewport {
  width: number;
  height: number;
}

// How much of the panel must stay reachable: its header below the top edge
// and 64 px at either side.
const KEEP_HEADER = 48;
const KEEP_SIDE = 64;

const clamp = (value: number, low: number, high: number) => Math.min(Math.max(value, low), high);

/** The panel's next offset when the pointer asks for `wanted`. */
export function nextOffset(offset: Point, wanted: Point, box: Box | undefined, viewport: Viewport): Point {
  if (!box) return wanted;
  const dy = clamp(wanted.y - offset.y, -box.top, viewport.height - KEEP_HEADER - box.top);
  const dx = clamp(wanted.x - offset.x, KEEP_SIDE - box.right, viewport.width - KEEP_SIDE - box.left);
  return { x: offset.x + dx, y: offset.y + dy };
}

/** Drag by a handle, keeping the panel on screen. */
export function usePanelDrag(panel: RefObject<HTMLElement>) {
  const [offset, setOffset] = useState<Point>({ x: 0, y: 0 });
  const grip = useRef<Point | null>(null);

  const onPointerDown = (event: ReactPointerEvent<HTMLElement>) => {
    if ((event.target as Element).closest('button')) return;
    grip.current = { x: event.clientX - offset.x, y: event.clientY - offset.y };
    event.currentTarget.setPointerCapture(event.pointerId);
  };
  const onPointerMove = (event: ReactPointerEvent<HTMLElement>) => {
    if (!grip.current) return;
    const wanted = { x: event.clientX - grip.current.x, y: event.clientY - grip.current.y };
    const box = panel.current?.getBoundingClientRect();
    setOffset(nextOffset(offset, wanted, box, { width: window.innerWidth, height: window.innerHeight }));
  };
  const onPointerUp = () => {
    grip.current = null;
  };

  return { offset, handlers: { onPointerDown, onPointerMove, onPointerUp, onPointerCancel: onPointerUp } };
}
