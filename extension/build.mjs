// Lays out the extension for each browser family from the one source tree:
// the same scripts, pages, texts and module; a manifest for each, since
// Chromium runs the background as a service worker and Firefox as an event
// page, and only Chromium has offscreen documents (where a copy from the
// context menu is made).
//   node build.mjs SOURCE_DIR MODULE_JS ICON_DIR VERSION OUT_DIR TABLES_JSON
// A script's `/* vantrel-tables.json */ null` becomes TABLES_JSON, the
// reader's schemes and limits as the C++ side has them. Writes OUT_DIR/chromium/ and OUT_DIR/firefox/, and for each the list of
// its files (OUT_DIR/NAME-files.txt) that goes into its package.
import { copyFileSync, mkdirSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { basename, join } from 'node:path';

const [sourceDir, modulePath, iconDir, version, outDir, tablesPath] = process.argv.slice(2);
const TABLES_PLACE = '/* vantrel-tables.json */ null';
const tables = JSON.stringify(JSON.parse(readFileSync(tablesPath, 'utf8')));
const base = JSON.parse(readFileSync(join(sourceDir, 'manifest.json'), 'utf8'));
base.version = version;

const shared = readdirSync(join(sourceDir, 'src'));
const iconSizes = [16, 32, 48, 128];

const browsers = {
  chromium: (m) => {
    m.background = { service_worker: 'background.js' };
    m.permissions.push('offscreen');
    m.minimum_chrome_version = '116';
    return m;
  },
  firefox: (m) => {
    // Event page: the module's loader and the reader before the handlers.
    m.background = { scripts: ['vantrel-module.js', 'reader.js', 'rpc.js', 'aria2.js', 'background.js'] };
    m.browser_specific_settings = {
      gecko: {
        id: 'vantrel@mellowby.example',
        strict_min_version: '142.0',
        data_collection_permissions: { required: ['none'] },
      },
    };
    return m;
  },
};

for (const [name, adapt] of Object.entries(browsers)) {
  const dir = join(outDir, name);
  rmSync(dir, { recursive: true, force: true });
  mkdirSync(dir, { recursive: true });
  const files = ['manifest.json'];
  const copy = (from, to) => {
    copyFileSync(from, join(dir, to));
    files.push(to);
  };
  for (const file of shared) {
    if (name === 'firefox' && file.startsWith('offscreen.')) continue;
    const source = readFileSync(join(sourceDir, 'src', file), 'utf8');
    if (!file.endsWith('.js') || !source.includes(TABLES_PLACE)) {
      copy(join(sourceDir, 'src', file), file);
      continue;
    }
    writeFileSync(join(dir, file), source.replaceAll(TABLES_PLACE, tables));
    files.push(file);
  }
  copy(modulePath, 'vantrel-module.js');
  copy(modulePath.replace(/\.js$/, '.wasm'), 'vantrel-module.wasm');
  mkdirSync(join(dir, 'icons'));
  for (const size of iconSizes)
    copy(join(iconDir, `${size}x${size}`, 'apps', 'example.mellowby.Vantrel.png'), `icons/${size}.png`);
  for (const locale of readdirSync(join(sourceDir, '_locales'))) {
    mkdirSync(join(dir, '_locales', locale), { recursive: true });
    copy(join(sourceDir, '_locales', locale, 'messages.json'), `_locales/${locale}/messages.json`);
  }
  const manifest = adapt(structuredClone(base));
  manifest.icons = Object.fromEntries(iconSizes.map((s) => [String(s), `icons/${s}.png`]));
  manifest.action.default_icon = Object.fromEntries(iconSizes.slice(0, 2).map((s) => [String(s), `icons/${s}.png`]));
  writeFileSync(join(dir, 'manifest.json'), `${JSON.stringify(manifest, null, 2)}\n`);
  writeFileSync(join(outDir, `${name}-files.txt`), `${files.join('\n')}\n`);
}
console.log(`extension laid out in ${basename(outDir)}/chromium and ${basename(outDir)}/firefox`);
