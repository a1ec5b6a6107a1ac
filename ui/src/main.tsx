import './index.css';
import { bootPage } from './shell/boot';

bootPage();
