#!/usr/bin/env python3
"""The flood tests' bounds as scale_monitor.py judges them: the error record's bound holds only
where a record file was there to be measured."""

import argparse
import os
import sys
import unittest

sys.dont_write_bytecode = True     # keeps the source tree clean when ctest runs this
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scale_monitor  # noqa: E402


def args(**bounds):
    names = ['max_good_misses', 'max_rss_growth_mb', 'max_log_gap', 'max_cpu_after_flood', 'min_listed',
             'max_cpu_during_flood', 'min_connected', 'max_error_record_growth_mb', 'max_kernel_drop_pct',
             'max_cpu_over_idle']
    a = argparse.Namespace(**{name: None for name in names})
    a.settle, a.cpu_settle, a.error_record = 0.0, 5.0, '/work/log - *.txt'
    for name, value in bounds.items():
        setattr(a, name, value)
    return a


def summary(**fields):
    s = {'alive': True, 'windows': [{'t': 1.0}], 'good_missed_after_settle_max': 0, 'log_gap_max_s': 1,
         'listed_last': 3}
    s.update(fields)
    return s


class ErrorRecordBoundTest(unittest.TestCase):
    def test_the_bound_needs_a_record_file(self):
        cases = [
            # (files the glob matched, growth in MB, the reason expected or None)
            (['/work/log - 1.txt'], 0.001, None),
            (['/work/log - 1.txt'], 2.5, 'the error record grew 2.5 MB under the flood (bound 1 MB)'),
            ([], 0.0, 'no error record file matches /work/log - *.txt, so its growth was not measured'),
            ([], 5.0, 'no error record file matches /work/log - *.txt, so its growth was not measured'),
        ]
        for files, growth, reason in cases:
            with self.subTest(files=files, growth=growth):
                broken = scale_monitor.check_bounds(
                    args(max_error_record_growth_mb=1),
                    summary(error_record_files=files, error_record_growth_mb=growth))
                self.assertEqual(broken, [reason] if reason else [])

    def test_without_the_bound_no_record_is_asked_for(self):
        self.assertEqual(scale_monitor.check_bounds(args(), summary(error_record_files=[])), [])


if __name__ == '__main__':
    unittest.main()
