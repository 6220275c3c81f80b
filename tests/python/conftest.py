import os
import signal
import sys

import pytest

sys.path.insert(0, os.path.dirname(__file__))

from recorder import Recorder  # noqa: E402

# The processes the tests start rely on the usual signals: Ctrl-C as KeyboardInterrupt, SIGTERM
# stopping the S3 server, SIGIO telling a lease holder of an open. A shell starts a command put in
# the background with SIGINT ignored, and a service manager may ignore or block others; children
# inherit all of that, so the run puts them back once for every process it starts.
signal.signal(signal.SIGINT, signal.default_int_handler)
signal.signal(signal.SIGTERM, signal.SIG_DFL)
signal.pthread_sigmask(signal.SIG_UNBLOCK, {signal.SIGINT, signal.SIGTERM, signal.SIGIO})


@pytest.fixture
def recorder():
    return Recorder()


@pytest.fixture
def frozen_time(monkeypatch):
    """Freezes time.time() at a given epoch second: frozen_time(1369353600.0)."""
    import time

    def freeze(epoch):
        monkeypatch.setattr(time, "time", lambda: float(epoch))
        return epoch

    return freeze


from s3server import s3_server, s3_server_checked  # noqa: E402,F401  (session fixtures)
