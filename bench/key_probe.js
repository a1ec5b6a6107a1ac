// Times each key press from the key's event to the frame that shows its
// character: the first animation frame after the input, plus the task that
// runs once that frame is drawn (window.__keyTimes, milliseconds). Beside it,
// the page's own work for the key: from the input event's first listener to
// its last, where the page records, queues and draws the answer
// (window.__inputWork).
(() => {
  window.__keyTimes = [];
  window.__inputWork = [];
  let pressedAt = null;
  let inputAt = null;
  document.addEventListener('keydown', (event) => { pressedAt = event.timeStamp; }, true);
  window.addEventListener('input', () => { inputAt = performance.now(); }, true);
  window.addEventListener('input', () => {
    if (inputAt !== null) window.__inputWork.push(performance.now() - inputAt);
    inputAt = null;
    const at = pressedAt;
    pressedAt = null;
    if (at === null) return;
    requestAnimationFrame(() => setTimeout(() => window.__keyTimes.push(performance.now() - at), 0));
  }, false);
})();
