import { useState } from 'react';
import { FiInfo, FiUser } from 'react-icons/fi';
import { MdOutlineTimer } from 'react-icons/md';
import { ContentRenderer } from '../../content';
import { Modal } from '../../shell/Modal';
import type { Exam } from '../types';
import { classText, nameInitials, profileName, profilePicture, type StudentProfile } from './studentProfile';

export interface InstructionsScreenProps {
  exam: Exam | null;
  starting: boolean;
  onStart: () => void;
  profile: StudentProfile | null;
  spaceName: string | null;
  spaceLogoUrl: string | null;
  classGroupName: string | null;
}

/** Minutes of a timed exam; absent, null or 0 means untimed. */
export function examMinutes(exam: Exam | null): number | null {
  return exam?.duration ? exam.duration : null;
}

function ProfileCard({ profile, spaceName, spaceLogoUrl, classGroupName }: Omit<InstructionsScreenProps, 'exam' | 'starting' | 'onStart'>) {
  const [pictureFailed, setPictureFailed] = useState(false);
  const picture = profilePicture(profile);
  const name = profileName(profile);
  const klass = classText(profile, classGroupName);
  const admission = profile?.spaceUser?.admissionNumber;
  const detail = [klass, admission ? `#${admission}` : null].filter(Boolean).join(' ');
  return (
    <div className="flex items-center gap-4 rounded-2xl border border-[var(--lite-border)] bg-[var(--lite-surface-1)] p-4">
      <div className="flex h-16 w-16 shrink-0 items-center justify-center overflow-hidden rounded-full bg-[var(--lite-surface-2)] text-xl font-bold">
        {picture && !pictureFailed ? (
          <img src={picture} alt="" className="h-full w-full object-cover" onError={() => setPictureFailed(true)} />
        ) : name ? (
          nameInitials(name)
        ) : (
          <FiUser size={28} aria-hidden="true" />
        )}
      </div>
      <div className="min-w-0 flex-1">
        <p className="text-xs text-[var(--lite-text-muted)]">Signed in as</p>
        <p className="truncate font-bold">{name ?? 'Loading…'}</p>
        {detail && <p className="text-sm text-[var(--lite-text-secondary)]">{detail}</p>}
      </div>
      {spaceName && (
        <div className="hidden items-center gap-2 sm:flex">
          {spaceLogoUrl && <img src={spaceLogoUrl} alt="" className="h-8 w-8 rounded" />}
          <span className="text-sm font-bold">{spaceName}</span>
        </div>
      )}
    </div>
  );
}

function Fact({ label, value }: { label: string; value: string }) {
  return (
    <div className="rounded-xl border border-[var(--lite-border)] bg-[var(--lite-surface-1)] p-3">
      <p className="text-xs text-[var(--lite-text-muted)]">{label}</p>
      <p className="text-lg font-bold">{value}</p>
    </div>
  );
}

/** What the student reads before the exam starts, and the start itself. */
export function InstructionsScreen({ exam, starting, onStart, ...profileProps }: InstructionsScreenProps) {
  const [confirming, setConfirming] = useState(false);
  const minutes = examMinutes(exam);
  const questionCount = exam?.questionCount ?? exam?.questions?.length ?? 0;
  const spinner = (
    <span
      className="inline-block h-4 w-4 animate-spin rounded-full border-2 border-current border-t-transparent"
      aria-hidden="true"
    />
  );
  return (
    <div className="mx-auto flex w-full max-w-3xl flex-col gap-5 p-4">
      <ProfileCard {...profileProps} />
      <div>
        <h1 className="text-[32px] font-bold leading-tight">{exam?.name || 'CBT'}</h1>
        {exam?.subject?.name && <p className="uppercase text-[var(--lite-text-secondary)]">{exam.subject.name}</p>}
      </div>
      <div className="grid grid-cols-2 gap-3 sm:grid-cols-3">
        <Fact label="Questions" value={String(questionCount)} />
        <Fact label="Duration" value={minutes ? `${minutes} min` : 'Untimed'} />
        <Fact label="Total marks" value={String(exam?.totalMark ?? '')} />
      </div>
      {exam?.instruction && (
        <section className="rounded-2xl border border-[var(--lite-border)] bg-[var(--lite-surface-1)] p-4">
          <h2 className="mb-2 flex items-center gap-2 font-bold">
            <FiInfo aria-hidden="true" /> Instructions
          </h2>
          <ContentRenderer className="text-base">{exam.instruction}</ContentRenderer>
        </section>
      )}
      <section className="rounded-2xl bg-amber-100 p-4 text-amber-900">
        <h2 className="mb-2 flex items-center gap-2 font-bold">
          <MdOutlineTimer aria-hidden="true" /> Before you start
        </h2>
        <ul className="flex flex-col gap-1 text-sm">
          <li>• You cannot leave full-screen or switch apps during the CBT.</li>
          <li>• Your answers are saved as you go. Tap Submit when you are done.</li>
          {exam?.forwardFlow && <li>• This CBT does not allow going back to previous questions.</li>}
        </ul>
      </section>
      <button
        type="button"
        className="flex h-14 w-full items-center justify-center gap-2 rounded-xl bg-[var(--lite-ink)] font-bold text-[var(--lite-ink-on)] disabled:opacity-50"
        disabled={starting}
        onClick={() => setConfirming(true)}
      >
        {starting && spinner}
        {starting ? 'Starting…' : 'Start CBT'}
      </button>
      <Modal isOpen={confirming} onClose={() => setConfirming(false)} closeOnOverlay={!starting}>
        <div className="flex flex-col gap-4">
          <h2 className="text-lg font-bold">Ready to start your CBT?</h2>
          <p className="text-sm">
            Once you start, the timer begins and you cannot leave this screen until you submit. Make sure you are settled
            and have what you need.
          </p>
          {minutes && (
            <p className="rounded-xl bg-[var(--lite-surface-2)] p-3 text-sm">
              <strong>{`${minutes} min`}</strong> — your timer starts the moment you confirm.
            </p>
          )}
          <button
            type="button"
            className="h-12 w-full rounded-full bg-[var(--lite-ink)] font-bold text-[var(--lite-ink-on)] disabled:opacity-50"
            disabled={starting}
            onClick={() => {
              setConfirming(false);
              onStart();
            }}
          >
            Yes, start now
          </button>
          <button
            type="button"
            className="h-12 w-full rounded-full border border-[var(--lite-border)] font-bold disabled:opacity-50"
            disabled={starting}
            onClick={() => setConfirming(false)}
          >
            Wait, not yet
          </button>
        </div>
      </Modal>
    </div>
  );
}
