// The student as the instructions screen shows them: the account and the
// school's own record, either of which may be missing.
import type { UserRecord } from '../../api/user';
import { userInitials } from '../../shell/UserChip';

export interface SpaceUserProfile {
  firstName?: string | null;
  lastName?: string | null;
  profilePicture?: string | null;
  admissionNumber?: string | null;
  class?: { name?: string | null; classGroup?: { name?: string | null } | null } | null;
  user?: { firstName?: string | null; lastName?: string | null; profileImageUrl?: string | null } | null;
}

export interface StudentProfile {
  user: UserRecord | null;
  spaceUser: SpaceUserProfile | null;
}

/** The name's parts, each from the school's record first, else from the account. */
export function profileName(profile: StudentProfile | null): string | null {
  const space = profile?.spaceUser ?? null;
  const account = profile?.user ?? space?.user ?? null;
  const first = space?.firstName || account?.firstName || '';
  const last = space?.lastName || account?.lastName || '';
  const name = [first, last].filter((part) => part !== '').join(' ');
  return name === '' ? null : name;
}

/** The initials of a name, "S" when it has none. */
export function nameInitials(name: string): string {
  return userInitials(name) || 'S';
}

/** The picture: the school's, else the school record's account, else the account's. */
export function profilePicture(profile: StudentProfile | null): string | null {
  return (
    profile?.spaceUser?.profilePicture || profile?.spaceUser?.user?.profileImageUrl || profile?.user?.profileImageUrl || null
  );
}

/** "Group • Class", whichever exists, else the class group the launch gave. */
export function classText(profile: StudentProfile | null, classGroupName: string | null): string | null {
  const klass = profile?.spaceUser?.class;
  if (!klass) return classGroupName;
  const group = klass.classGroup?.name || null;
  const name = klass.name || null;
  if (group && name) return `${group} • ${name}`;
  return group ?? name ?? classGroupName;
}
