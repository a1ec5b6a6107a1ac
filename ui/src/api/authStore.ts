// The page's one store of the signed-in student; nothing of it is persisted.
import { create } from 'zustand';
import { graphqlRequest } from './graphql';
import { holdJwt } from './jwt';
import { GET_USER, type UserRecord } from './user';

export interface AuthState {
  jwt: string | null;
  user: UserRecord | null;
  /** Signs in with `token` and loads the student's record. */
  setJwt: (token: string) => void;
  signOut: () => void;
}

export const AuthStore = create<AuthState>()((set, get) => ({
  jwt: null,
  user: null,
  setJwt: (token) => {
    holdJwt(token);
    set({ jwt: token, user: null });
    if (!token) return;
    graphqlRequest<{ getUser?: UserRecord | null }>(GET_USER).then(
      (result) => {
        // A late reply for an earlier token must not overwrite a newer sign-in.
        if (get().jwt === token) set({ user: result.data?.getUser ?? null });
      },
      () => {},
    );
  },
  signOut: () => {
    holdJwt(null);
    set({ jwt: null, user: null });
  },
}));
