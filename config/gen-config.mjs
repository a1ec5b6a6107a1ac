// Turns the build-time configuration and the built web interface (ui/dist)
// into generated sources: the brotli-compressed asset table (one blob that the
// assembler includes), the content security policy, the resolved capability
// grants and the identity. Files are rewritten only when their text changes,
// so an unchanged interface does not relink the host.
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

function args() {
  const out = {};
  const a = process.argv.slice(2);
  for (let i = 0; i < a.length; i += 2) out[a[i].replace(/^--/, '')] = a[i + 1];
  for (const k of ['config', 'dist', 'out']) {
    if (!out[k]) throw new Error(`missing --${k}`);
  }
  return out;
}

function readJson(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

function writeIfChanged(file, data) {
  const buf = Buffer.isBuffer(data) ? data : Buffer.from(data);
  if (fs.existsSync(file) && fs.readFileSync(file).equals(buf)) return;
  fs.writeFileSync(file, buf);
}

function listFiles(dir, base = dir) {
  const out = [];
  for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
    const p = path.join(dir, e.name);
    if (e.isDirectory()) out.push(...listFiles(p, base));
    else if (e.isFile()) out.push('/' + path.relative(base, p).split(path.sep).join('/'));
  }
  return out.sort();
}

// Nine directives in a fixed order; the API origin is the one the page is
// built with, so page and host always agree.
export function contentSecurityPolicy(s) {
  const api = new URL(s.apiOrigin);
  const wsScheme = api.protocol === 'https:' ? 'wss:' : 'ws:';
  const svc = `https://*.${s.serviceDomain}`;
  const storage = `https://*.${s.objectStorageDomain}`;
  const directives = [
    ['default-src', ["'self'"]],
    ['script-src', ["'self'"]],
    ['style-src', ["'self'", "'unsafe-inline'"]],
    ['font-src', ["'self'", 'data:']],
    // The API origin serves the pictures students add to their answers.
    ['img-src', ["'self'", 'data:', 'blob:', api.origin, svc, `https://${s.videoThumbnailHost}`,
      `https://${s.imageCdnHost}`, `https://*.${s.imageCdnDomain}`, storage,
      `https://${s.storageBucketHost}`, `https://${s.secondBucketHost}`,
      `https://${s.regionalStorageHost}`, `https://*.${s.userContentDomain}`,
      `https://${s.userContentHost}`]],
    ['media-src', ["'self'", 'blob:', svc, storage, `https://${s.storageBucketHost}`,
      `https://${s.secondBucketHost}`, `https://${s.regionalStorageHost}`,
      `https://${s.imageCdnHost}`]],
    ['connect-src', ["'self'", api.origin, `${wsScheme}//${api.host}`, svc, s.ipcScheme,
      s.ipcOrigin]],
    ['frame-src', [svc, `https://${s.videoHost}`, `https://${s.videoPrivacyHost}`]],
    ['child-src', [svc, `https://${s.videoHost}`]],
  ];
  return directives.map(([d, src]) => `${d} ${src.join(' ')}`).join('; ');
}

// Resolves the capability's permissions against the manifests into a table
// from bridge command name to the windows it is granted to.
export function resolveGrants(capability, manifests) {
  const commands = new Set();
  const expand = (perm, seen = new Set()) => {
    if (seen.has(perm)) return;
    seen.add(perm);
    const m = /^(.*):(default|allow-([a-z-]+))$/.exec(perm);
    const group = m ? m[1] : perm;
    const manifest = manifests[group];
    if (!manifest) throw new Error(`unknown permission ${perm}`);
    if (m && m[3]) {
      const cmd = m[3].replaceAll('-', '_');
      if (!manifest.commands?.includes(cmd)) throw new Error(`unknown command in ${perm}`);
      commands.add(`plugin:${group.replace(/^core:/, '')}|${cmd}`);
      return;
    }
    for (const entry of manifest.default ?? []) {
      if (entry.includes(':')) expand(entry, seen);
      else commands.add(`plugin:${group.replace(/^core:/, '')}|${entry}`);
    }
  };
  for (const p of capability.permissions) expand(p);
  const grants = {};
  for (const c of [...commands].sort()) grants[c] = { windows: capability.windows, local: !!capability.local };
  const known = [];
  for (const [group, m] of Object.entries(manifests)) {
    for (const c of m.commands ?? []) known.push(`plugin:${group.replace(/^core:/, '')}|${c}`);
  }
  return { grants, known: known.sort() };
}

function cString(s) {
  return JSON.stringify(s);  // JSON string escapes are valid C++ escapes for this text
}

function rawString(s) {
  if (s.includes(')pmcfg"')) throw new Error('delimiter clash');
  return `R"pmcfg(${s})pmcfg"`;
}

function main() {
  const a = args();
  const app = readJson(path.join(a.config, 'app.json'));
  const settings = readJson(path.join(a.config, 'build-settings.json'));
  const capability = readJson(path.join(a.config, 'capabilities', 'default.json'));
  const manifests = readJson(path.join(a.config, 'capabilities', 'manifests.json'));
  fs.mkdirSync(a.out, { recursive: true });

  if (!fs.existsSync(path.join(a.dist, 'index.html'))) {
    throw new Error(`${a.dist}/index.html is missing: build the interface first (npm --prefix ui run build)`);
  }
  const entries = [];
  const chunks = [];
  let offset = 0;
  for (const p of listFiles(a.dist)) {
    const raw = fs.readFileSync(path.join(a.dist, p.slice(1)));
    const br = zlib.brotliCompressSync(raw, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: 9, [zlib.constants.BROTLI_PARAM_SIZE_HINT]: raw.length },
    });
    entries.push({ path: p, offset, size: br.length, raw: raw.length });
    chunks.push(br);
    offset += br.length;
  }
  const iconPath = path.join(a.config, app.windowIcon);
  const icon = fs.readFileSync(iconPath);
  entries.push({ path: '@window-icon', offset, size: icon.length, raw: icon.length, uncompressed: true });
  chunks.push(icon);
  offset += icon.length;
  const blob = Buffer.concat(chunks);
  writeIfChanged(path.join(a.out, 'assets.bin'), blob);
  const digest = crypto.createHash('sha256').update(blob).digest('hex').slice(0, 16);

  writeIfChanged(path.join(a.out, 'assets.S'), [
    `/* asset blob ${digest} */`,
    '.section .rodata',
    '.balign 16',
    '.global pm_assets_blob',
    'pm_assets_blob:',
    `.incbin ${JSON.stringify(path.resolve(a.out, 'assets.bin'))}`,
    '.global pm_assets_blob_end',
    'pm_assets_blob_end:',
    '.byte 0',
    '.section .note.GNU-stack,"",@progbits',
    '',
  ].join('\n'));

  const updater = app.plugins.updater;
  const endpoint = settings.updateOrigin.replace(/\/+$/, '') + updater.endpointPath;
  const config = {
    productName: app.productName,
    version: app.version,
    identifier: app.identifier,
    description: app.description,
    packageName: app.packageName,
    authors: app.authors,
    devUrl: app.build.devUrl,
    windows: app.windows,
    apiOrigin: settings.apiOrigin,
    updater: { endpoints: [endpoint], pubkey: updater.pubkey },
  };
  const { grants, known } = resolveGrants(capability, manifests);
  const csp = contentSecurityPolicy(settings);
  const assetRows = entries
    .filter((e) => !e.uncompressed)
    .map((e) => `    {${cString(e.path)}, ${e.offset}u, ${e.size}u},`)
    .join('\n');
  const iconEntry = entries.find((e) => e.uncompressed);

  writeIfChanged(path.join(a.out, 'app_config_gen.cpp'), `// Generated by config/gen-config.mjs; do not edit.
#include "config/generated_source.h"

extern "C" const unsigned char pm_assets_blob[];

namespace pm::config {
namespace {
const AssetEntry kAssets[] = {
${assetRows}
};
}  // namespace

const GeneratedSource& generated_source() {
  static const GeneratedSource source{
      .app_json = ${rawString(JSON.stringify(config))},
      .content_security_policy = ${cString(csp)},
      .grants_json = ${rawString(JSON.stringify(grants))},
      .known_shell_commands_json = ${rawString(JSON.stringify(known))},
      .global_script_hashes_json = "[]",
      .page_script_hashes_json = ${rawString(JSON.stringify({ '/index.html': [] }))},
      .assets = std::span<const AssetEntry>(kAssets),
      .blob = pm_assets_blob,
      .window_icon_offset = ${iconEntry.offset}u,
      .window_icon_size = ${iconEntry.size}u,
  };
  return source;
}

}  // namespace pm::config
`);
  console.log(`gen-config: ${entries.length - 1} assets, ${blob.length} bytes stored, policy ${csp.length} chars`);
}

if (import.meta.url === `file://${process.argv[1]}`) main();
