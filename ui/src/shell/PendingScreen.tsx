/** Holds a route whose screen this build does not have yet, so that redirects to it end somewhere. */
export function PendingScreen() {
  return (
    <div className="empty" role="status">
      This screen is not available in this build yet.
    </div>
  );
}
