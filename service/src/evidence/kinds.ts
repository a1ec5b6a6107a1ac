// The three kinds of evidence the recorders upload, and what differs between them.

export type EvidenceKind = 'screen' | 'webcam' | 'audio';

type MetaType = 'string' | 'count' | 'number' | 'number-or-null';

export interface KindRule {
  kind: EvidenceKind;
  issueField: string;
  finalizeField: string;
  contentType: string;
  fileExtension: string;
  /** the time variables, in the envelope as integers */
  times: string[];
  /** deviceMeta members and their types; optional ones may be left out */
  meta: Record<string, MetaType>;
  optionalMeta: string[];
}

export const KINDS: KindRule[] = [
  {
    kind: 'screen', issueField: 'issueScreenSnapshotUpload', finalizeField: 'finalizeScreenSnapshot',
    contentType: 'image/jpeg', fileExtension: 'jpg', times: ['capturedAtMs'],
    meta: { platform: 'string', width: 'count', height: 'count', reason: 'string' }, optionalMeta: ['reason'],
  },
  {
    kind: 'webcam', issueField: 'issueWebcamSnapshotUpload', finalizeField: 'finalizeWebcamSnapshot',
    contentType: 'image/jpeg', fileExtension: 'jpg', times: ['capturedAtMs'],
    meta: { deviceName: 'string', width: 'count', height: 'count', lumaMean: 'number-or-null' }, optionalMeta: [],
  },
  {
    kind: 'audio', issueField: 'issueAudioChunkUpload', finalizeField: 'finalizeAudioChunk',
    contentType: 'audio/ogg', fileExtension: 'ogg', times: ['startMs', 'endMs'],
    meta: { deviceName: 'string', sampleRate: 'count', channelCount: 'count', backend: 'string', rms: 'number' },
    optionalMeta: [],
  },
];

function fits(type: MetaType, v: unknown): boolean {
  switch (type) {
    case 'string': return typeof v === 'string';
    case 'count': return Number.isInteger(v) && (v as number) >= 0;
    case 'number': return typeof v === 'number' && Number.isFinite(v);
    case 'number-or-null': return v === null || (typeof v === 'number' && Number.isFinite(v));
  }
}

/** null when deviceMeta has exactly the kind's members with their types. */
export function deviceMetaProblem(rule: KindRule, meta: unknown): string | null {
  if (!meta || typeof meta !== 'object' || Array.isArray(meta)) return 'deviceMeta must be an object';
  const given = meta as Record<string, unknown>;
  for (const key of Object.keys(given)) {
    if (!(key in rule.meta)) return `deviceMeta has an unexpected member ${key}`;
  }
  for (const [key, type] of Object.entries(rule.meta)) {
    if (!(key in given)) {
      if (rule.optionalMeta.includes(key)) continue;
      return `deviceMeta lacks ${key}`;
    }
    if (!fits(type, given[key])) return `deviceMeta.${key} must be a ${type}`;
  }
  return null;
}
