import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { parse, validate } from 'graphql';
import { schema } from '../src/graphql/schema.ts';
import { HOST_DOCUMENT_LENGTHS, HOST_DOCUMENTS, PAGE_DOCUMENTS } from './fixtures/documents.ts';
import { gql, signIn, startTestService, type TestService } from './helpers.ts';

let svc: TestService;
before(async () => { svc = await startTestService(); });
after(async () => { await svc.stop(); });

test('the host documents are the exact texts, by length', () => {
  for (const [name, text] of Object.entries(HOST_DOCUMENTS)) {
    assert.equal(text.length, HOST_DOCUMENT_LENGTHS[name as keyof typeof HOST_DOCUMENTS], name);
  }
});

test('the schema accepts every document the client sends', () => {
  for (const [name, text] of Object.entries({ ...PAGE_DOCUMENTS, ...HOST_DOCUMENTS })) {
    const errors = validate(schema, parse(text));
    assert.deepEqual(errors.map((e) => e.message), [], name);
  }
});

test('misspelt or foreign documents are refused with a GraphQL error', async () => {
  const jwt = await signIn(svc.url);
  const cases: Array<[string, string, unknown, RegExp]> = [
    ['field', 'query GetUser { getUsr { id } }', {}, /Cannot query field "getUsr"/],
    ['selection', HOST_DOCUMENTS.IssueScreenSnapshotUpload.replace('storageKey', 'storageKy'), {}, /storageKy/],
    ['variable type', PAGE_DOCUMENTS.IssueExamSecurityToken.replace('SecureClientType!', 'SecureClientTyp!'), {}, /SecureClientTyp/],
    ['operation name', 'query GetUsers { getUser { id } }', {}, /unknown operation "GetUsers"/],
    ['anonymous', '{ getUser { id } }', {}, /unknown operation/],
    ['wrong root field', 'query GetUser { myFaceProfile { id } }', {}, /must select exactly the root field getUser/],
    ['wrong kind', 'query LoginUser { getUser { id } }', {}, /LoginUser must be a mutation/],
    ['undeclared variable', PAGE_DOCUMENTS.GetUser, { extra: 1 }, /variables not declared by GetUser: extra/],
    ['syntax', 'query GetUser { getUser { id }', {}, /Syntax Error/],
  ];
  for (const [label, query, variables, message] of cases) {
    const r = await gql(svc.url, query, variables, jwt);
    assert.equal(r.status, 200, label);
    assert.match(r.body.errors?.[0]?.message ?? '', message, label);
    assert.equal(r.body.data, undefined, label);
  }
  const refused = svc.parts.log.list({ channel: 'graphql' }).filter((e) => e.outcome.startsWith('refused'));
  assert.equal(refused.length, cases.length);
});
