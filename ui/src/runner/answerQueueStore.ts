// Answers the exam service has not saved yet, one per question of one student's
// exam session, kept on the device so that a lost connection, a closed window
// or a crash loses none. Two copies: the page's local storage, and a file the
// host writes and flushes to the disk before it answers.
import { create } from 'zustand';
import { createJSONStorage, persist, type StateStorage } from 'zustand/middleware';
import { errorText } from '../api/messages';
import { loadAnswerQueue, saveAnswerQueue } from '../shell/hostCommands';

export const ANSWER_QUEUE_STORAGE_KEY = 'answer-queue-storage';
/** Time before a copy the disk refused is written again. */
export const DEVICE_RETRY_MS = 2000;
/** Least time between the starts of two writes of the host's copy. */
export const DEVICE_WRITE_GAP_MS = 1000;
/** How long the note of a sent answer is kept against stale copies. */
const SENT_NOTE_MS = 30 * 24 * 3600 * 1000;

/**
 * Whose answers these are: one student in one exam session, the session the
 * batch names, whichever secure session the student sat it in.
 */
export interface AnswerScope {
  studentId: string;
  examSessionId: string;
}

export interface QueuedAnswer {
  questionId: string;
  answer: string;
  resources: unknown[];
  /** Wall-clock milliseconds of the recording. */
  timestamp: number;
  /**
   * Grows with every recording of the question, whatever the clock does: a
   * stale copy of an entry is told from a newer one by this, never by time.
   */
  revision?: number;
  studentId?: string;
  examSessionId?: string;
  /** Only on entries kept while the queue was scoped by secure session. */
  secureSessionId?: string;
}

/** What was sent of one question, and when the note was made (for pruning only). */
export interface SentNote {
  revision: number;
  at: number;
}

export interface AnswerQueueState {
  answerQueue: Record<string, QueuedAnswer>;
  batchSize: number;
  isSyncing: boolean;
  lastSyncTime: number | null;
  syncError: string | null;
  /** Why the copy on the device could not be written; null while it is kept. */
  deviceError: string | null;
  /** The host's copy could not be read whole: some answers kept on the device may be lost. */
  deviceCopyDamaged: boolean;
  /** Key to the last sent entry's revision: a stale copy never brings it back. */
  sentNotes: Record<string, SentNote>;
  queueAnswer: (questionId: string, answer: string, resources: unknown[], scope: AnswerScope) => void;
  /** Removes the entry when it is still `sent` (any entry without one): a change since stays. */
  removeAnswer: (questionId: string, scope: AnswerScope, sent?: QueuedAnswer) => void;
  /** Entries of `scope`, or of every scope without one. */
  getQueueSize: (scope?: AnswerScope) => number;
  /** Oldest first; equal timestamps keep the order the questions entered the queue. */
  getQueuedAnswers: (scope?: AnswerScope) => QueuedAnswer[];
  /** Brings the entries of no exam session for `questionIds` (and `scope`'s student, where one is named) into `scope`. */
  adoptUnscoped: (scope: AnswerScope, questionIds: ReadonlySet<string>) => void;
  markSyncing: (syncing: boolean) => void;
  setSyncError: (error: string | null) => void;
  updateLastSyncTime: () => void;
}

/** The queue's key of one question's entry in one scope. */
export function queueKey(questionId: string, scope: AnswerScope): string {
  return JSON.stringify([scope.studentId, scope.examSessionId, questionId]);
}

// Earlier records keyed an entry by its question alone, and then by secure session.
function keyOf(entry: QueuedAnswer): string {
  if (entry.studentId === undefined) return entry.questionId;
  if (entry.examSessionId !== undefined) return queueKey(entry.questionId, { studentId: entry.studentId, examSessionId: entry.examSessionId });
  return JSON.stringify([entry.secureSessionId, entry.studentId, entry.questionId]);
}

export function inScope(entry: QueuedAnswer, scope: AnswerScope): boolean {
  return entry.studentId === scope.studentId && entry.examSessionId === scope.examSessionId;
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

function isRevision(value: unknown): value is number {
  return typeof value === 'number' && Number.isSafeInteger(value) && value >= 0;
}

function isQueuedAnswer(value: unknown): value is QueuedAnswer {
  if (value === null || typeof value !== 'object') return false;
  const entry = value as Record<string, unknown>;
  const session = [entry.examSessionId, entry.secureSessionId].filter((id) => id !== undefined);
  const scoped =
    (entry.studentId === undefined && session.length === 0) ||
    (typeof entry.studentId === 'string' && session.length === 1 && typeof session[0] === 'string');
  return (
    typeof entry.questionId === 'string' &&
    typeof entry.answer === 'string' &&
    Array.isArray(entry.resources) &&
    typeof entry.timestamp === 'number' &&
    (entry.revision === undefined || isRevision(entry.revision)) &&
    scoped
  );
}

/** The sound entries of a kept map: one bad entry costs no other answer. */
function soundEntries(map: unknown): Record<string, QueuedAnswer> {
  if (map === null || typeof map !== 'object' || Array.isArray(map)) return {};
  return Object.fromEntries(Object.entries(map).filter(([key, entry]) => isQueuedAnswer(entry) && keyOf(entry) === key));
}

function isSentNote(value: unknown): value is SentNote {
  if (value === null || typeof value !== 'object') return false;
  const note = value as Record<string, unknown>;
  return isRevision(note.revision) && typeof note.at === 'number';
}

function soundNotes(map: unknown): Record<string, SentNote> {
  if (map === null || typeof map !== 'object' || Array.isArray(map)) return {};
  return Object.fromEntries(Object.entries(map).filter(([, note]) => isSentNote(note)));
}

/** Entries kept before revisions were counted come first. */
const revisionOf = (entry: QueuedAnswer): number => entry.revision ?? 0;

/** The revision a new recording under `key` takes: past every one kept or sent. */
function nextRevision(state: AnswerQueueState, key: string): number {
  const kept = state.answerQueue[key];
  return Math.max(kept ? revisionOf(kept) : 0, state.sentNotes[key]?.revision ?? 0) + 1;
}

/** Whether `entry` is a later recording than `other` of the same question. */
function isLater(entry: QueuedAnswer, other: QueuedAnswer): boolean {
  const diff = revisionOf(entry) - revisionOf(other);
  return diff !== 0 ? diff > 0 : entry.timestamp > other.timestamp;
}

// A record edited or damaged on the device gives back only its sound entries.
function restoredFields(kept: unknown): Partial<AnswerQueueState> {
  if (kept === null || typeof kept !== 'object') return {};
  const { answerQueue, batchSize } = kept as Record<string, unknown>;
  const restored: Partial<AnswerQueueState> = {};
  if (answerQueue !== undefined) restored.answerQueue = soundEntries(answerQueue);
  if (typeof batchSize === 'number') restored.batchSize = batchSize;
  return restored;
}

/**
 * Two copies laid together entry by entry: the later recording of a question
 * (by revision; the clock may have stepped back) wins and an entry of either
 * copy stays, unless its revision or a later one was noted as sent.
 */
export function mergeQueues(
  a: Record<string, QueuedAnswer>,
  b: Record<string, QueuedAnswer>,
  notes: Record<string, SentNote>,
): Record<string, QueuedAnswer> {
  const merged: Record<string, QueuedAnswer> = { ...a };
  for (const [key, entry] of Object.entries(b)) {
    if (!merged[key] || isLater(entry, merged[key])) merged[key] = entry;
  }
  return Object.fromEntries(
    Object.entries(merged).filter(([key, entry]) => !(notes[key] && notes[key].revision >= revisionOf(entry))),
  );
}

export const AnswerQueueStore = create<AnswerQueueState>()(
  persist(
    (set, get) => ({
      answerQueue: {},
      batchSize: 10,
      isSyncing: false,
      lastSyncTime: null,
      syncError: null,
      deviceError: null,
      deviceCopyDamaged: false,
      sentNotes: {},
      queueAnswer: (questionId, answer, resources, scope) =>
        set((state) => {
          const key = queueKey(questionId, scope);
          const revision = nextRevision(state, key);
          return {
            answerQueue: {
              ...state.answerQueue,
              [key]: { questionId, answer, resources, timestamp: Date.now(), revision, ...scope },
            },
            syncError: null,
          };
        }),
      removeAnswer: (questionId, scope, sent) =>
        set((state) => {
          const key = queueKey(questionId, scope);
          const entry = state.answerQueue[key];
          const changed = sent !== undefined && (entry?.revision !== sent.revision || entry.answer !== sent.answer);
          if (!entry || changed) return {};
          const { [key]: _removed, ...rest } = state.answerQueue;
          const note: SentNote = { revision: revisionOf(entry), at: Date.now() };
          return { answerQueue: rest, sentNotes: { ...state.sentNotes, [key]: note } };
        }),
      getQueueSize: (scope) => get().getQueuedAnswers(scope).length,
      getQueuedAnswers: (scope) =>
        Object.values(get().answerQueue)
          .filter((entry) => scope === undefined || inScope(entry, scope))
          .sort((a, b) => a.timestamp - b.timestamp),
      adoptUnscoped: (scope, questionIds) =>
        set((state) => {
          const answerQueue = { ...state.answerQueue };
          const sentNotes = { ...state.sentNotes };
          let adopted = false;
          for (const [key, entry] of Object.entries(state.answerQueue)) {
            if (entry.examSessionId !== undefined || !questionIds.has(entry.questionId)) continue;
            if (entry.studentId !== undefined && entry.studentId !== scope.studentId) continue;
            const { questionId, answer, resources, timestamp } = entry;
            const target = queueKey(questionId, scope);
            // A record of an earlier form was made before anything under the new key,
            // so an entry kept or sent there is the later one.
            if (!answerQueue[target] && !sentNotes[target]) {
              answerQueue[target] = { questionId, answer, resources, timestamp, revision: revisionOf(entry), ...scope };
            }
            // The old key is noted too, so a stale copy that still holds it does not bring it back.
            delete answerQueue[key];
            sentNotes[key] = { revision: Math.max(sentNotes[key]?.revision ?? 0, revisionOf(entry)), at: Date.now() };
            adopted = true;
          }
          return adopted ? { answerQueue, sentNotes } : {};
        }),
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

// The host's copy. Writes go one at a time, each with the whole queue as it
// stands when it starts; a change during a write is written right after it.
// A keystroke after a quiet spell is written at once; while the student types,
// the copy is written at most once a gap, each time with the latest text, so
// a keystroke costs no trip to the disk of its own. Every other change (an
// option picked, an entry sent) is written as soon as the last write ends: a
// kill right after it must not lose it.
let restore: Promise<void> | null = null;
let restored = false;
let writing = false;
let writeAgain = false;
/** The change waiting for the running write is more than a keystroke. */
let writeAgainAtOnce = false;
/** Set while a keystroke is being recorded. */
let typing = false;
let retryTimer: ReturnType<typeof setTimeout> | null = null;
let gapTimer: ReturnType<typeof setTimeout> | null = null;
let lastWriteAt = Number.NEGATIVE_INFINITY;

function deviceRecord(state: AnswerQueueState): string {
  const oldest = Date.now() - SENT_NOTE_MS;
  const sentNotes = Object.fromEntries(Object.entries(state.sentNotes).filter(([, note]) => note.at >= oldest));
  return JSON.stringify({ version: 1, answerQueue: state.answerQueue, sentNotes });
}

function writeDeviceCopy(keystroke = false): void {
  if (!restored) return;
  if (writing) {
    writeAgain = true;
    writeAgainAtOnce ||= !keystroke;
    return;
  }
  const wait = lastWriteAt + DEVICE_WRITE_GAP_MS - performance.now();
  if (keystroke && wait > 0) {
    gapTimer ??= setTimeout(() => {
      gapTimer = null;
      writeDeviceCopy();
    }, wait);
    return;
  }
  if (gapTimer !== null) clearTimeout(gapTimer);
  gapTimer = null;
  if (retryTimer !== null) clearTimeout(retryTimer);
  retryTimer = null;
  writing = true;
  writeAgain = false;
  writeAgainAtOnce = false;
  lastWriteAt = performance.now();
  saveAnswerQueue(deviceRecord(AnswerQueueStore.getState()))
    .then(
      () => {
        if (AnswerQueueStore.getState().deviceError !== null) AnswerQueueStore.setState({ deviceError: null });
      },
      (error: unknown) => {
        AnswerQueueStore.setState({ deviceError: errorText(error) || 'could not keep the answers on this device' });
        if (!writeAgain) retryTimer = setTimeout(() => writeDeviceCopy(), DEVICE_RETRY_MS);
      },
    )
    .finally(() => {
      writing = false;
      if (writeAgain) writeDeviceCopy(!writeAgainAtOnce);
    });
}

/** Records through `record` as keystrokes: their host copy may wait up to the gap. */
export function recordingKeystrokes(record: () => void): void {
  typing = true;
  try {
    record();
  } finally {
    typing = false;
  }
}

/** Writes the host's copy now; nothing before the page has read it. */
export function keepDeviceCopyNow(): Promise<void> {
  if (!restored) return Promise.resolve();
  return saveAnswerQueue(deviceRecord(AnswerQueueStore.getState())).then(() => undefined);
}

AnswerQueueStore.subscribe((state, previous) => {
  if (state.answerQueue !== previous.answerQueue || state.sentNotes !== previous.sentNotes) writeDeviceCopy(typing);
});

/**
 * Lays the host's copy over the queue once per page load; until then nothing
 * is written to it, so a page that has not read it yet cannot wipe it.
 */
export function restoreDeviceCopy(): Promise<void> {
  restore ??= loadAnswerQueue()
    .then((text) => {
      if (typeof text !== 'string') return;
      const kept: unknown = JSON.parse(text);
      if (kept === null || typeof kept !== 'object') return;
      const record = kept as Record<string, unknown>;
      const state = AnswerQueueStore.getState();
      const notes = soundNotes(record.sentNotes);
      for (const [key, note] of Object.entries(state.sentNotes)) {
        if (!notes[key] || notes[key].revision < note.revision) notes[key] = note;
      }
      AnswerQueueStore.setState({
        answerQueue: mergeQueues(state.answerQueue, soundEntries(record.answerQueue), notes),
        sentNotes: notes,
      });
      // The host took back what it could of a damaged copy and kept the rest aside.
      if (record.damaged === true) AnswerQueueStore.setState({ deviceCopyDamaged: true });
    })
    .catch((error: unknown) => console.warn('[Answer Queue] could not read the copy on this device:', error))
    .finally(() => {
      restored = true;
      writeDeviceCopy();
    });
  return restore;
}

/** Forgets that the host's copy was read, as a new page load would. */
export function forgetDeviceCopyRead(): void {
  restore = null;
  restored = false;
  writing = false;
  writeAgain = false;
  if (retryTimer !== null) clearTimeout(retryTimer);
  retryTimer = null;
  if (gapTimer !== null) clearTimeout(gapTimer);
  gapTimer = null;
  lastWriteAt = Number.NEGATIVE_INFINITY;
}
