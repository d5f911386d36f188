#!/usr/bin/env bash
# kernel-vm hands back the command's output and exit code, and gives up on a
# guest that does not finish: were it to lose a failing exit code, every kernel
# test would pass whatever happened in the guest.
set -u
vm=${1:?usage: kernel_vm_test.sh PATH_TO_KERNEL_VM}
failed=0

out=$("$vm" --timeout 60 -- sh -c 'echo "from the guest"; exit 3' 2>/dev/null)
rc=$?
[[ $rc -eq 3 ]] || { echo "a command that exits with 3: kernel-vm exits with $rc"; failed=1; }
[[ "$out" == "from the guest" ]] || { echo "the command's output came back as '$out'"; failed=1; }

started=$SECONDS
"$vm" --timeout 4 -- sleep 600 >/dev/null 2>&1
rc=$?
[[ $rc -eq 124 ]] || { echo "a guest past its timeout: kernel-vm exits with $rc, not 124"; failed=1; }
((SECONDS - started < 30)) || { echo "the timeout of 4 s took $((SECONDS - started)) s"; failed=1; }

exit $failed
