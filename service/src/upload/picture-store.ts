import { randomBytes } from 'node:crypto';
import { mkdir, readFile, rename, writeFile } from 'node:fs/promises';
import path from 'node:path';

// Pictures that students add to theory answers, one file each with a record
// of its content type.

/** Raster types only: a picture served from here must not be able to run script. */
export const PICTURE_TYPES: Record<string, string> = {
  'image/png': 'png',
  'image/jpeg': 'jpg',
  'image/gif': 'gif',
  'image/webp': 'webp',
};

export class PictureStore {
  constructor(private readonly dir: string) {}

  async save(bytes: Buffer, contentType: string, fileName: string): Promise<string> {
    await mkdir(this.dir, { recursive: true });
    const id = `${randomBytes(12).toString('hex')}.${PICTURE_TYPES[contentType]}`;
    const file = path.join(this.dir, id);
    const temp = `${file}.part`;
    await writeFile(temp, bytes);
    await rename(temp, file);
    await writeFile(`${file}.json`, `${JSON.stringify({ contentType, fileName, byteSize: bytes.length }, null, 2)}\n`);
    return id;
  }

  /** The picture stored under `id`, or null for an id this store never made. */
  async load(id: string): Promise<{ bytes: Buffer; contentType: string } | null> {
    if (!/^[0-9a-f]{24}\.(png|jpg|gif|webp)$/.test(id)) return null;
    try {
      const file = path.join(this.dir, id);
      const meta = JSON.parse(await readFile(`${file}.json`, 'utf8'));
      return { bytes: await readFile(file), contentType: meta.contentType };
    } catch {
      return null;
    }
  }
}
