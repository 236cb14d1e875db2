#!/usr/bin/env bash
# One seeded experiment of TASKS × RUNS_PER_TASK runs on a Slurm cluster: a
# job array whose task i computes runs i·RUNS_PER_TASK onwards as a part file,
# each task on every core Slurm gives it, then a merge job, started once every
# task has succeeded, that combines the parts into the report. From the folder
# that is to hold logs/, parts/ and the report, on the login node:
#   docs/cluster/slurm-array.sh submit
# Settings given in the environment replace those below, and sbatch passes
# them on to the jobs:
#   SEED=11 TASKS=20 MODEL_OPTIONS="--servers 2 --mean-service 90" docs/cluster/slurm-array.sh submit
# Slurm opens a job's log file before the job starts, and does not start a
# job whose log folder is missing, so submit makes logs/ and parts/ before it
# submits anything.
# Each task keeps a checkpoint of its runs done, parts/part-i.ckpt, every
# CHECKPOINT_EVERY seconds and when Slurm stops it (SIGTERM at its time limit
# or on preemption); a task started again resumes from it. Tasks that did not
# finish are submitted again, with a merge after them, by
#   docs/cluster/slurm-array.sh submit 7,12
# with the settings of the first submit.
#SBATCH --job-name=mm1sim
#SBATCH --cpus-per-task=16
#SBATCH --requeue
set -euo pipefail

SEED=${SEED:-7}
TASKS=${TASKS:-100}
RUNS_PER_TASK=${RUNS_PER_TASK:-1000000}
# The model, as mm1sim-cli's options separated by blanks (a file named in a
# LAW may hold no blank).
MODEL_OPTIONS=${MODEL_OPTIONS:-}
# The report's --format and file.
FORMAT=${FORMAT:-table}
REPORT=${REPORT:-report.txt}
MM1SIM_CLI=${MM1SIM_CLI:-mm1sim-cli}
# Seconds between two checkpoints of a task.
CHECKPOINT_EVERY=${CHECKPOINT_EVERY:-60}

read -ra model <<<"$MODEL_OPTIONS"

# Write the output of the command after `into FILE` to FILE.tmp and rename it,
# so that a job that fails or dies leaves no file that passes for a whole one.
into() {
  local file=$1
  shift
  "$@" >"$file.tmp" || {
    local code=$?
    rm -f "$file.tmp"
    return "$code"
  }
  mv "$file.tmp" "$file"
}

case "${1:-}" in
submit)
  mkdir -p logs parts
  # Every task, or those named (as sbatch --array takes them) to run again.
  tasks=${2:-0-$((TASKS - 1))}
  # --parsable prints the job's id, then ";cluster" on a federation.
  array=$(sbatch --parsable --export=ALL --array="$tasks" --output=logs/%A_%a.out "$0" task)
  array=${array%%;*}
  merge=$(sbatch --parsable --export=ALL --dependency="afterok:$array" --cpus-per-task=1 \
    --job-name=mm1sim-merge --output=logs/merge-%j.out "$0" merge)
  echo "job array $array: tasks $tasks of $TASKS, $RUNS_PER_TASK runs each, of seed $SEED; job ${merge%%;*}" \
    "writes $REPORT once every one has succeeded"
  ;;
task)
  task=${SLURM_ARRAY_TASK_ID:?"is set by Slurm in a task of the array that '$0 submit' submits"}
  if ((task >= TASKS)); then
    echo "$0: task $task is past the $TASKS tasks of TASKS" >&2
    exit 2
  fi
  mkdir -p parts
  checkpoint=parts/part-$task.ckpt
  resume=()
  if [[ -f $checkpoint ]]; then
    echo "$0: task $task resumes after the runs in $checkpoint" >&2
    resume=(--resume "$checkpoint")
  fi
  into "parts/part-$task.txt" "$MM1SIM_CLI" --seed "$SEED" --first-run $((task * RUNS_PER_TASK)) \
    --runs "$RUNS_PER_TASK" "${model[@]}" --jobs "${SLURM_CPUS_PER_TASK:-1}" --quiet --format partial \
    --checkpoint "$checkpoint" --checkpoint-every "$CHECKPOINT_EVERY" "${resume[@]}"
  # The part holds every run of the task now.
  rm -f "$checkpoint"
  ;;
merge)
  # The parts of this experiment by name: a part left in parts/ by another one
  # stays out, and a missing part is refused with its name.
  parts=()
  for ((task = 0; task < TASKS; task++)); do
    parts+=("parts/part-$task.txt")
  done
  into "$REPORT" "$MM1SIM_CLI" --merge "${parts[@]}" --format "$FORMAT"
  ;;
*)
  echo "usage: $0 submit [TASKS]    (on the login node; the jobs it submits run '$0 task' and '$0 merge')" >&2
  exit 2
  ;;
esac
