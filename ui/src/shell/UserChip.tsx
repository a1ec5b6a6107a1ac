import { useState } from 'react';
import { AuthStore } from '../api/authStore';
import { userDisplayName } from '../api/user';

/** First letter of the first word and, with two or more words, of the last; upper case. */
export function userInitials(name: string): string {
  const words = name.trim().split(/\s+/).filter((word) => word !== '');
  if (words.length === 0) return '';
  const first = Array.from(words[0])[0];
  const last = words.length > 1 ? Array.from(words[words.length - 1])[0] : '';
  return (first + last).toUpperCase();
}

export function UserChip() {
  const user = AuthStore((state) => state.user);
  const [pictureFailed, setPictureFailed] = useState(false);
  const name = userDisplayName(user);
  if (name === null) return null;
  const picture = user?.profileImageUrl && !pictureFailed ? user.profileImageUrl : null;
  return (
    <div className="topbar__user" title={`Signed in as ${name}`}>
      <span className="topbar__avatar" aria-hidden="true">
        {picture ? <img src={picture} alt="" onError={() => setPictureFailed(true)} /> : userInitials(name)}
      </span>
      <span className="topbar__username">{name}</span>
    </div>
  );
}
