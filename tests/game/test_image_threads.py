"""Images decode on worker threads where the process may use more than one processor: the
autoplay's trace and every screenshot are the same bytes on one processor (no worker at all)
as on all of them."""
import os
import subprocess

import harness


class ImageThreads(harness.GameTest):
    def autoplay(self, name, cpus):
        out = os.path.join(self.tmp, name)
        store = os.path.join(self.tmp, name + '.store')
        argv = [harness.BINARY, '--autoplay', out, '--trace', '-', '--store', store]
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        p = subprocess.run(argv, capture_output=True, timeout=850,
                           preexec_fn=lambda: os.sched_setaffinity(0, cpus))
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        shots = {}
        for f in sorted(os.listdir(out)):
            with open(os.path.join(out, f), 'rb') as fh:
                shots[f] = fh.read()
        return p.stdout, shots

    def test_one_processor_and_all_give_the_same_trace_and_shots(self):
        every = os.sched_getaffinity(0)
        one = {min(every)}
        trace_one, shots_one = self.autoplay('one', one)
        trace_all, shots_all = self.autoplay('all', every)
        self.assertGreater(len(shots_one), 30)
        self.assertEqual(sorted(shots_one), sorted(shots_all))
        for name in shots_one:
            self.assertTrue(shots_one[name] == shots_all[name], name)
        self.assertTrue(trace_one == trace_all, 'traces differ')


if __name__ == '__main__':
    harness.main()
