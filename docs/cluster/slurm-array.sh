#!/usr/bin/env bash
# A Slurm job array that computes one seeded experiment of 10^8 runs in 100
# parts of 10^6 runs, each task on every core of its node. Submit with
#   sbatch docs/cluster/slurm-array.sh
# and, once every task has finished, merge the parts:
#   mm1sim-cli --merge parts/part-*.txt --format table
#SBATCH --job-name=mm1sim
#SBATCH --array=0-99
#SBATCH --cpus-per-task=16
#SBATCH --output=logs/%A_%a.out
set -euo pipefail

seed=7
runs_per_task=1000000
first=$((SLURM_ARRAY_TASK_ID * runs_per_task))
mkdir -p parts
# Write to a scratch name and rename, so a task that dies leaves no part that
# --merge could mistake for a whole one.
mm1sim-cli --seed "$seed" --first-run "$first" --runs "$runs_per_task" \
  --jobs "${SLURM_CPUS_PER_TASK:-1}" --quiet --format partial >"parts/.part-$SLURM_ARRAY_TASK_ID.tmp"
mv "parts/.part-$SLURM_ARRAY_TASK_ID.tmp" "parts/part-$SLURM_ARRAY_TASK_ID.txt"
