"""The headless autoplay plays the whole treatment with touches and writes its milestones."""
import os
import struct
import subprocess

import harness


class Autoplay(harness.GameTest):
    def test_plays_every_task_to_the_completion_view(self):
        out = os.path.join(self.tmp, 'new', 'shots')  # created by the run
        argv = [harness.BINARY, '--autoplay', out, '--trace', '-', '--store', self.store]
        if harness.ASSETS:
            argv += ['--assets', harness.ASSETS]
        p = subprocess.run(argv, capture_output=True, text=True, timeout=850)
        self.assertEqual(p.returncode, 0, p.stderr[-2000:])
        events = harness.parse_trace(p.stdout)
        self.assertEqual(harness.select(events, 'bridge', method='SET_GAME_ANALITICS_METHOD')[0]
                         ['args'], ['Glimmora_RodiRir_Enter'])
        done = [e['args'][0] for e in harness.select(events, 'bridge')
                if e['args'] and str(e['args'][0]).startswith('Glimmora_tool_')]
        self.assertEqual(done, ['Glimmora_tool_%d_Complete' % n for n in range(1, 30)])
        shots = sorted(os.listdir(out))
        self.assertEqual(shots, ['01_main_screen.png', '02_play_area.png', '99_completion.png',
                                 'contact_sheet.png'] + ['task_%02d.png' % n for n in range(1, 30)])
        shots.remove('contact_sheet.png')  # a grid of thumbnails, not a window-sized frame
        for name in shots:
            with open(os.path.join(out, name), 'rb') as f:
                head = f.read(24)
            self.assertEqual(head[:8], b'\x89PNG\r\n\x1a\n', name)
            self.assertEqual(struct.unpack('>II', head[16:24]), (768, 1024), name)


if __name__ == '__main__':
    harness.main()
