"""The commit a release is built from and its time, for tools/release-zip and tools/debian-package."""
import os
import subprocess
import sys


def git(source, *args):
    try:
        return subprocess.run(["git", "-C", source, *args], check=True, capture_output=True, text=True).stdout.strip()
    except (OSError, subprocess.CalledProcessError):
        sys.exit(f"{os.path.basename(sys.argv[0])}: {source} is no git checkout: set VELLORAN_COMMIT and SOURCE_DATE_EPOCH")


def commit_and_time(source):
    """SOURCE's short commit hash and commit time (seconds since 1970), or VELLORAN_COMMIT and
    SOURCE_DATE_EPOCH where set (a source without git)."""
    commit = os.environ.get("VELLORAN_COMMIT") or git(source, "rev-parse", "--short", "HEAD")
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or git(source, "log", "-1", "--format=%ct"))
    return commit, epoch
