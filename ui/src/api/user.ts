// The signed-in student's own record.

export interface UserRecord {
  id: string;
  firstName?: string | null;
  lastName?: string | null;
  profileImageUrl?: string | null;
}

export const GET_USER = `query GetUser {
  getUser {
    id
    firstName
    lastName
    profileImageUrl
  }
}`;

/** "First Last" from a user or space-user record, or null when both names are empty. */
export function userDisplayName(
  record: { firstName?: string | null; lastName?: string | null } | null | undefined,
): string | null {
  if (!record) return null;
  const name = [record.firstName, record.lastName]
    .map((part) => (part ?? '').trim())
    .filter((part) => part !== '')
    .join(' ');
  return name === '' ? null : name;
}
