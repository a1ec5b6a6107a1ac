import type { IncomingMessage, ServerResponse } from 'node:http';
import { STATUS_CODES } from 'node:http';
import {
  execute, getOperationAST, GraphQLError, parse, validate, type DocumentNode, type OperationDefinitionNode,
} from 'graphql';
import { bearerUser } from '../auth/bearer.ts';
import { readJson } from '../canonical/json-reader.ts';
import { isObject, type JsonObject } from '../canonical/json-value.ts';
import { redact } from '../log/request-log.ts';
import { BodyTooLarge, readBody } from '../http/body.ts';
import { neverAnswer, sendJson } from '../http/respond.ts';
import { sleep, type ServiceParts } from '../parts.ts';
import type { RequestContext } from './context.ts';
import { OPERATIONS } from './operations.ts';
import { rootValue, schema } from './schema.ts';

// POST /graphql/query: every document is parsed, validated against the schema
// and matched to one of the client's operations before it runs.

export const MAX_GRAPHQL_BODY = 4 * 1024 * 1024;

interface GraphQLRequest {
  query: string;
  variables: Record<string, unknown>;
  rawVariables: JsonObject;
  operationName?: string;
}

class RequestRefused extends Error {
  constructor(readonly status: number, message: string) {
    super(message);
  }
}

function parseRequest(text: string): GraphQLRequest {
  let body: unknown;
  let raw;
  try {
    body = JSON.parse(text);
    raw = readJson(text);
  } catch (e) {
    throw new RequestRefused(400, `malformed JSON body: ${(e as Error).message}`);
  }
  if (!body || typeof body !== 'object' || Array.isArray(body) || !isObject(raw)) {
    throw new RequestRefused(400, 'the body must be a JSON object {query, variables}');
  }
  const { query, variables, operationName } = body as Record<string, unknown>;
  if (typeof query !== 'string') throw new RequestRefused(400, 'query must be a string');
  if (variables != null && (typeof variables !== 'object' || Array.isArray(variables))) {
    throw new RequestRefused(400, 'variables must be a JSON object');
  }
  if (operationName != null && typeof operationName !== 'string') throw new RequestRefused(400, 'operationName must be a string');
  const rawVars = raw.get('variables');
  return {
    query,
    variables: (variables ?? {}) as Record<string, unknown>,
    rawVariables: isObject(rawVars) ? rawVars : new Map(),
    operationName: (operationName as string | undefined) ?? undefined,
  };
}

/** The operation of a valid document, if it is one the client is known to send. */
function knownOperation(doc: DocumentNode, request: GraphQLRequest): { op: OperationDefinitionNode; name: string } | string {
  const op = getOperationAST(doc, request.operationName);
  if (!op) return 'the document must hold exactly one operation, or name one in operationName';
  const name = op.name?.value;
  const rule = name === undefined ? undefined : OPERATIONS[name];
  if (!name || !rule) return `unknown operation ${JSON.stringify(name ?? '(anonymous)')}`;
  if (op.operation !== rule.kind) return `${name} must be a ${rule.kind}`;
  const fields = op.selectionSet.selections.filter((s) => !(s.kind === 'Field' && s.name.value === '__typename'));
  if (fields.length !== 1 || fields[0].kind !== 'Field' || fields[0].name.value !== rule.field) {
    return `${name} must select exactly the root field ${rule.field}`;
  }
  const declared = new Set(op.variableDefinitions?.map((v) => v.variable.name.value));
  const extra = Object.keys(request.variables).filter((v) => !declared.has(v));
  if (extra.length) return `variables not declared by ${name}: ${extra.join(', ')}`;
  return { op, name };
}

export async function handleGraphql(req: IncomingMessage, res: ServerResponse, parts: ServiceParts): Promise<void> {
  let operation = '(unparsed)';
  const refuse = (status: number, message: string, details?: unknown) => {
    parts.log.add({ channel: 'graphql', operation, outcome: `refused: ${message}`, details });
    sendJson(res, status, { errors: [{ message }] });
  };
  try {
    const type = req.headers['content-type'] ?? '';
    if (!/^application\/json\b/i.test(type)) throw new RequestRefused(415, 'content-type must be application/json');
    const request = parseRequest((await readBody(req, MAX_GRAPHQL_BODY)).toString('utf8'));
    let doc: DocumentNode;
    try {
      doc = parse(request.query);
    } catch (e) {
      return refuse(200, (e as GraphQLError).message);
    }
    const invalid = validate(schema, doc);
    if (invalid.length) {
      parts.log.add({ channel: 'graphql', operation, outcome: `refused: ${invalid[0].message}`, details: { query: request.query } });
      return sendJson(res, 200, { errors: invalid.map((e) => e.toJSON()) });
    }
    const known = knownOperation(doc, request);
    if (typeof known === 'string') return refuse(200, known, { query: request.query });
    operation = known.name;

    const fault = parts.faults.take(operation);
    if (fault?.type === 'http') return refuse(fault.status, `${fault.status} ${STATUS_CODES[fault.status] ?? ''} (scripted)`.trim());
    if (fault?.type === 'graphql') return refuse(200, fault.message);
    if (fault?.type === 'delay') await sleep(fault.ms);
    if (fault?.type === 'hang') {
      parts.log.add({ channel: 'graphql', operation, outcome: 'held: never answered (scripted)' });
      return neverAnswer(res);
    }

    const bearer = bearerUser(req, parts.signer, parts.state);
    if (OPERATIONS[operation].signedIn && !bearer.user) {
      return refuse(401, bearer.problem ? `Not authenticated: ${bearer.problem}` : 'Authentication required');
    }
    const ctx: RequestContext = {
      state: parts.state, evidence: parts.evidence, signer: parts.signer, user: bearer.user,
      rawVariables: request.rawVariables, publicOrigin: parts.publicOrigin(), notes: {},
    };
    const result = await execute({
      schema, document: doc, rootValue, contextValue: ctx, variableValues: request.variables, operationName: request.operationName,
    });
    parts.log.add({
      channel: 'graphql',
      operation,
      secureSessionId: ctx.notes.secureSessionId,
      outcome: result.errors?.length ? `error: ${result.errors[0].message}` : 'ok',
      signature: ctx.notes.signature,
      details: { variables: redact(request.variables), ...ctx.notes.details },
    });
    sendJson(res, 200, result);
  } catch (e) {
    if (e instanceof RequestRefused) return refuse(e.status, e.message);
    if (e instanceof BodyTooLarge) {
      res.setHeader('connection', 'close');
      return refuse(413, e.message);
    }
    throw e;
  }
}
