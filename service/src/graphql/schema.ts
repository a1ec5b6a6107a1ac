import { readFileSync } from 'node:fs';
import { buildSchema, type GraphQLSchema } from 'graphql';
import { accountResolvers } from './resolvers/account.ts';
import { eventResolvers } from './resolvers/events.ts';
import { evidenceResolvers } from './resolvers/evidence.ts';
import { examSessionResolvers } from './resolvers/exam-session.ts';
import { launchResolvers } from './resolvers/launch.ts';

export const schema: GraphQLSchema = buildSchema(readFileSync(new URL('./schema.graphql', import.meta.url), 'utf8'));

/** The root fields of Query and Mutation. */
export const rootValue = {
  ...accountResolvers,
  ...launchResolvers,
  ...examSessionResolvers,
  ...evidenceResolvers,
  ...eventResolvers,
};
