import { AnswerQueueStore } from '../answerQueueStore';

export const DEVICE_COPY_DAMAGED_TEXT =
  'Some answers kept on this device could not be read. Look over your answers and give again any that are missing.';

/** Says so while the host's copy of the unsent answers could not be read whole. */
export function DeviceCopyBanner() {
  const damaged = AnswerQueueStore((state) => state.deviceCopyDamaged);
  if (!damaged) return null;
  return (
    <div role="alert" className="w-full bg-amber-400 px-4 py-2 text-center text-sm font-bold text-black">
      {DEVICE_COPY_DAMAGED_TEXT}
    </div>
  );
}
