// Answers the exam service has not saved yet, one per question, kept on the
// device so that a lost connection, a closed window or a crash loses none.
import { create } from 'zustand';
import { createJSONStorage, persist, type StateStorage } from 'zustand/middleware';

export const ANSWER_QUEUE_STORAGE_KEY = 'answer-queue-storage';

export interface QueuedAnswer {
  questionId: string;
  answer: string;
  resources: unknown[];
  /** Wall-clock milliseconds of the recording. */
  timestamp: number;
}

export interface AnswerQueueState {
  answerQueue: Record<string, QueuedAnswer>;
  batchSize: number;
  isSyncing: boolean;
  lastSyncTime: number | null;
  syncError: string | null;
  queueAnswer: (questionId: string, answer: string, resources: unknown[]) => void;
  removeAnswer: (questionId: string) => void;
  getQueueSize: () => number;
  /** Oldest first; equal timestamps keep the order the questions entered the queue. */
  getQueuedAnswers: () => QueuedAnswer[];
  markSyncing: (syncing: boolean) => void;
  setSyncError: (error: string | null) => void;
  updateLastSyncTime: () => void;
}

// A refused write (storage full or switched off) must not undo the change or
// break the caller: the state stays in memory and the next write stores it all.
const deviceStorage: StateStorage = {
  getItem: (name) => window.localStorage.getItem(name),
  setItem: (name, value) => {
    try {
      window.localStorage.setItem(name, value);
    } catch (error) {
      console.warn('[Answer Queue] could not keep answers on this device:', error);
    }
  },
  removeItem: (name) => window.localStorage.removeItem(name),
};

function isQueuedAnswer(value: unknown): value is QueuedAnswer {
  if (value === null || typeof value !== 'object') return false;
  const entry = value as Record<string, unknown>;
  return (
    typeof entry.questionId === 'string' &&
    typeof entry.answer === 'string' &&
    Array.isArray(entry.resources) &&
    typeof entry.timestamp === 'number'
  );
}

// A record edited or damaged on the device gives back only its sound entries,
// so one bad entry neither breaks the page nor costs the other answers.
function restoredFields(kept: unknown): Partial<AnswerQueueState> {
  if (kept === null || typeof kept !== 'object') return {};
  const { answerQueue, batchSize } = kept as Record<string, unknown>;
  const restored: Partial<AnswerQueueState> = {};
  if (answerQueue !== null && typeof answerQueue === 'object' && !Array.isArray(answerQueue)) {
    restored.answerQueue = Object.fromEntries(
      Object.entries(answerQueue).filter(([questionId, entry]) => isQueuedAnswer(entry) && entry.questionId === questionId),
    );
  }
  if (typeof batchSize === 'number') restored.batchSize = batchSize;
  return restored;
}

export const AnswerQueueStore = create<AnswerQueueState>()(
  persist(
    (set, get) => ({
      answerQueue: {},
      batchSize: 10,
      isSyncing: false,
      lastSyncTime: null,
      syncError: null,
      queueAnswer: (questionId, answer, resources) =>
        set((state) => ({
          answerQueue: { ...state.answerQueue, [questionId]: { questionId, answer, resources, timestamp: Date.now() } },
          syncError: null,
        })),
      removeAnswer: (questionId) =>
        set((state) => {
          if (!(questionId in state.answerQueue)) return {};
          const { [questionId]: _removed, ...rest } = state.answerQueue;
          return { answerQueue: rest };
        }),
      getQueueSize: () => Object.keys(get().answerQueue).length,
      getQueuedAnswers: () => Object.values(get().answerQueue).sort((a, b) => a.timestamp - b.timestamp),
      markSyncing: (syncing) => set(syncing ? { isSyncing: true, syncError: null } : { isSyncing: false }),
      setSyncError: (error) => set({ syncError: error, isSyncing: false }),
      updateLastSyncTime: () => set({ lastSyncTime: Date.now() }),
    }),
    {
      name: ANSWER_QUEUE_STORAGE_KEY,
      version: 0,
      storage: createJSONStorage(() => deviceStorage),
      partialize: (state) => ({ answerQueue: state.answerQueue, batchSize: state.batchSize }),
      merge: (kept, current) => ({ ...current, ...restoredFields(kept) }),
    },
  ),
);
