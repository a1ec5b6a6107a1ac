// Times each key press from the key's event to the frame that shows its
// character: the first animation frame after the input, plus the task that
// runs once that frame is drawn. Collected in window.__keyTimes (milliseconds).
(() => {
  window.__keyTimes = [];
  let pressedAt = null;
  document.addEventListener('keydown', (event) => { pressedAt = event.timeStamp; }, true);
  document.addEventListener('input', () => {
    const at = pressedAt;
    pressedAt = null;
    if (at === null) return;
    requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - at), 0));
  }, true);
})();
