"""The desktop shell under Xvfb: the real backend in a real window, and the lifecycle with stand-in backends."""
import signal
import time

import pytest

from conftest import (close_window, parent_pid, port_free, process_environment, process_gone, screenshot, terminate,
                      x_normal_hints, x_windows)

HEALTH_TIMEOUT_TEXT = "Vantorix backend did not become healthy in time."


def test_real_backend_page_in_the_main_window_and_closing_it_kills_the_backend(run_shell):
    shell = run_shell()
    page = shell.wait_line(r'page loaded (\S+) title "(.*)" after (\d+) ms', timeout=90)
    [(backend_pid, port)] = shell.backends()
    assert page[1] == f"http://127.0.0.1:{port}/"
    assert page[2] == "Vantorix"

    # The backend is the shell's own child, listening on the reserved loopback port it was given.
    assert parent_pid(backend_pid) == shell.proc.pid
    env = process_environment(backend_pid)
    assert (env["VANTORIX_DESKTOP_HOST"], env["VANTORIX_DESKTOP_PORT"]) == ("127.0.0.1", str(port))
    assert not port_free(port)

    [window] = x_windows(role="main")
    assert (window["title"], window["width"], window["height"]) == ("Vantorix", 1440, 960)
    assert "minimum size: 1100 by 760" in x_normal_hints(window["id"])
    assert screenshot("main-window", painted_timeout=30) > 8, "the page was never painted"

    close_window(window["id"])
    assert shell.wait() == 0
    assert process_gone(backend_pid)
    assert port_free(port)
    assert x_windows(role="main") == []


def test_window_opens_after_the_first_2xx_health_answer(run_shell, standin):
    shell = run_shell(standin.env("unhealthy_first", STANDIN_UNHEALTHY_COUNT=4))
    shell.wait_line(r"main window opened on http://127\.0\.0\.1:\d+/")
    shell.wait_line(r'page loaded .* title "Vantorix stand-in"', timeout=90)

    health = standin.events("health")
    assert [e["status"] for e in health] == [503, 503, 503, 503, 200]  # no request after the first 2xx
    gaps = [b["time"] - a["time"] for a, b in zip(health, health[1:])]
    assert all(0.2 <= gap < 2.0 for gap in gaps), gaps  # a 250 ms pause between attempts
    # The backend inherits its standard streams on /dev/null and none of the shell's sockets or pipes.
    [start] = standin.events("start")
    assert [start["fds"].get(fd) for fd in ("0", "1", "2")] == ["/dev/null"] * 3
    assert not [t for t in start["fds"].values() if t.startswith(("socket:", "pipe:", "anon_inode:"))], start["fds"]
    assert terminate(shell, signal.SIGTERM) == 0


def test_backend_that_never_answers_gets_the_failure_dialog_and_is_killed(run_shell, standin):
    deadline_ms = 1500
    shell = run_shell(standin.env("silent", VANTORIX_DESKTOP_HEALTH_DEADLINE_MS=deadline_ms,
                                  VANTORIX_DESKTOP_DIALOG_TIMEOUT_MS=2000))
    dialog = shell.wait_line(r'dialog "(.*)": (.*)$')
    shown_after = time.monotonic() - shell.started
    assert (dialog[1], dialog[2]) == ("Vantorix backend failed", HEALTH_TIMEOUT_TEXT)
    [(backend_pid, port)] = shell.backends()
    # The attempt that was running at the deadline ran to its 2 s time-out first.
    assert standin.events("connection")
    assert deadline_ms / 1000 <= shown_after < deadline_ms / 1000 + 2.0 + 5.0
    assert process_gone(backend_pid)  # killed before the dialog is dismissed
    assert port_free(port)
    screenshot("failure-dialog")
    assert shell.wait() == 1
    assert x_windows(role="main") == []


def test_missing_backend_program_fails_start_up_before_any_window(run_shell, tmp_path):
    shell = run_shell({"VANTORIX_DESKTOP_BACKEND_PATH": str(tmp_path / "no-such-backend")})
    assert shell.wait() != 0
    stderr = shell.stderr()
    assert stderr.startswith("error while building Vantorix desktop shell: Failed to start Vantorix backend sidecar: ")
    assert "No such file or directory" in stderr
    assert shell.lines == []
    assert x_windows(role="main") == []


def test_backend_exiting_early_is_started_once_more_on_a_new_port(run_shell, standin):
    shell = run_shell(standin.env("exit_first"))
    shell.wait_line(r"main window opened on http://127\.0\.0\.1:\d+/")
    first, second = shell.backends()
    assert first[1] != second[1]
    assert [e["port"] for e in standin.events("start")] == [first[1], second[1]]
    assert process_gone(first[0])
    assert terminate(shell, signal.SIGTERM) == 0
    assert process_gone(second[0])


def test_backend_exiting_early_twice_gives_up_with_the_dialog(run_shell, standin):
    shell = run_shell(standin.env("exit_always", VANTORIX_DESKTOP_DIALOG_TIMEOUT_MS=300))
    dialog = shell.wait_line(r'dialog "(.*)": (.*)$')
    assert (dialog[1], dialog[2]) == ("Vantorix backend failed",
                                      "Vantorix backend exited before becoming healthy (exit status 3).")
    assert len(standin.events("start")) == 2
    assert shell.wait() == 1


@pytest.mark.parametrize("sig, exit_code", [(signal.SIGTERM, 0), (signal.SIGINT, 0), (signal.SIGKILL, -9)])
def test_backend_does_not_outlive_the_shell(run_shell, standin, sig, exit_code):
    shell = run_shell(standin.env("silent"))
    shell.wait_line(r"backend started")
    while not standin.events("connection"):  # the health thread is waiting on the backend
        time.sleep(0.05)
    [(backend_pid, port)] = shell.backends()
    assert terminate(shell, sig) == exit_code
    assert process_gone(backend_pid)
    assert port_free(port)
