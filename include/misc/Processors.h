#pragma once

// The processors the calling thread may run on (its affinity: fewer than the machine has
// under `taskset`, in a container or a cgroup's cpuset), at least 1. Work spread over
// threads gets as many of them as can run at once.
unsigned usableProcessors();
