// Entry of the web interface.
const status = document.getElementById('status');
const config = window.VANTORIX_UI_CONFIG || {};

async function checkHealth() {
  try {
    const answer = await fetch('/health');
    const body = await answer.json();
    status.textContent = body.status === 'ok' ? 'Backend ready.' : 'Backend not ready.';
  } catch (error) {
    status.textContent = `Backend unreachable: ${error.message}`;
  }
}

status.dataset.storageKeys = String(Object.keys(config.storageKeys || {}).length);
checkHealth();
