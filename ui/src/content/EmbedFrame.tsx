import {
  EMBED_FRAME_CLASS,
  EMBED_PLAYER_CLASS,
  EMBED_PLAYER_SANDBOX,
  EMBED_PLAYER_TITLE,
  type EmbedPlayer,
} from './embedPlayer';

/** A centred 16:9 frame holding one video player. */
export function EmbedFrame({ player }: { player: EmbedPlayer }) {
  return (
    <div className={EMBED_FRAME_CLASS}>
      {player.kind === 'service' ? (
        <iframe
          width="100%"
          height="100%"
          src={player.src}
          sandbox={EMBED_PLAYER_SANDBOX}
          frameBorder="0"
          allowFullScreen
          title={EMBED_PLAYER_TITLE}
          className={EMBED_PLAYER_CLASS}
        />
      ) : (
        <video controls preload="metadata" className={EMBED_PLAYER_CLASS}>
          <source src={player.src} />
        </video>
      )}
    </div>
  );
}
