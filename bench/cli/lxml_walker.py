#!/usr/bin/python3
"""The sequential peer of the benchmark: robots.txt, sitemap index recursion,
gzip by magic bytes, lxml parsing. Prints the number of addresses."""
import gzip, re, sys, urllib.request
from urllib.parse import urljoin
from lxml import etree

NS = '{http://www.sitemaps.org/schemas/sitemap/0.9}'

def get(url):
    data = urllib.request.urlopen(url, timeout=60).read()
    return gzip.decompress(data) if data[:2] == b'\x1f\x8b' else data

def walk(url, out, seen, depth=0):
    if url in seen or depth > 5:
        return
    seen.add(url)
    root = etree.fromstring(get(url))
    locs = [loc.text.strip() for loc in root.iter(NS + 'loc')]
    if root.tag == NS + 'sitemapindex':
        for child in locs:
            walk(child, out, seen, depth + 1)
    else:
        out.extend(locs)

site = sys.argv[1]
robots = get(urljoin(site, '/robots.txt')).decode('utf-8', 'replace')
sitemaps = re.findall(r'(?im)^\s*sitemap\s*:\s*(\S+)', robots) or [urljoin(site, '/sitemap.xml')]
found, seen = [], set()
for sitemap in sitemaps:
    walk(urljoin(site, sitemap), found, seen)
print(len(found))
